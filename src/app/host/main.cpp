// aidra-host: one support session for the person at this Linux desktop, through the relay of
// the support service; or this computer's enrolment with a company of the service (and its
// removal). The X11 capture, x264 and XTEST are plugged into the core's runtime.
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <thread>

#include "aidra/BuildConfig.hpp"
#include "app/host/HostEnrolment.hpp"
#include "app/host/LineReader.hpp"
#include "core/clipboard/ClipboardGuard.hpp"
#include "core/dispatch/SerialQueue.hpp"
#include "core/host/AccessJourney.hpp"
#include "core/host/AgentRuntime.hpp"
#include "core/host/HostCommandLine.hpp"
#include "core/host/PosixTerminal.hpp"
#include "core/host/SessionTerminator.hpp"
#include "core/host/TerminalLines.hpp"
#include "core/host/TerminalSession.hpp"
#include "core/l10n/AidraLocalization.hpp"
#include "core/secrets/HostKeychain.hpp"
#include "core/transport/WebSocketTransport.hpp"
#include "media/h264/X264Backend.hpp"
#include "media/mosaic/MosaicCapture.hpp"
#include "platform/x11/X11Clipboard.hpp"
#include "platform/x11/X11ClipboardKeeper.hpp"
#include "platform/x11/X11DisplayEnumerator.hpp"
#include "platform/x11/X11InputPoster.hpp"
#include "platform/x11/X11Permissions.hpp"
#include "platform/x11/X11ScreenCapture.hpp"

namespace aidra {
namespace {

std::string queueLabel(const char* suffix) { return std::string(build::kAppIdentifierPrefix) + suffix; }

// Screen reading is needed; posting input is not (the technician then only sees).
bool permissionsAllowASession(Permissions& permissions, const std::function<void(const std::string&)>& printLine) {
    auto journey = AccessJourney::standard(
        permissions, printLine, [] { std::this_thread::sleep_for(std::chrono::seconds(1)); }, 3);
    using R = Permissions::Requirement;
    if (journey.run(R::screenRecording, true).kind() != AccessJourney::Outcome::Kind::ready) return false;
    journey.run(R::accessibility, false);
    return true;
}

int run(const HostCommandLine& options, const std::shared_ptr<PosixTerminal>& tty) {
    const auto printLine = [tty](const std::string& line) {
        writeTerminalLines(std::cout, {line}, tty->columns());
    };
    // The display option wins over `DISPLAY`; the same name serves permissions, enumeration,
    // input, the clipboard and capture.
    const std::string display = options.display.value_or(std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
    X11Permissions permissions(display);
    if (!permissionsAllowASession(permissions, printLine)) return 1;

    std::vector<DisplayInfo> displays;
    std::shared_ptr<X11InputPoster> poster;
    std::shared_ptr<X11Clipboard> board;
    std::shared_ptr<ClipboardGuard> clipboard;
    auto clipboardTimers = SerialQueue::make(queueLabel(".aidra.clipboard"));
    // Any `std::exception` while opening the display's parts stops the program with exit code 1
    // before anything connects.
    try {
        displays = X11DisplayEnumerator(display).displays();
        poster = std::make_shared<X11InputPoster>(display);
        X11Clipboard::Settings clipboardSettings;
        clipboardSettings.displayName = display;
        // This very program keeps the clipboard once the session's process has gone.
        std::error_code noPath;
        // The error-code overload of `read_symlink` does not throw; without a resolved path, no
        // keeper is set.
        if (auto self = std::filesystem::read_symlink("/proc/self/exe", noPath); !noPath)
            clipboardSettings.keeper = {self.string()};
        board = std::make_shared<X11Clipboard>(std::move(clipboardSettings), clipboardTimers);
        clipboard = std::make_shared<ClipboardGuard>(board);
    } catch (const std::exception& e) {
        printLine(tr("L’écran X ne peut pas être partagé : {0}", {e.what()}));
        return 1;
    }

    std::shared_ptr<HostIdentity> identity;
    // A code session runs without an identity, so the runtime receives a null one and the keychain
    // is never opened.
    if (!options.codeSession) {
        auto& keychain = HostKeychain::shared();
        for (const auto& line : keychain.bannerLines()) printLine(line);
        identity = std::make_shared<HostIdentity>(keychain.store());
    }

    auto terminalQueue = SerialQueue::make(queueLabel(".aidra.terminal"));
    auto terminal = std::make_shared<TerminalSession>(terminalQueue, std::cout, tty, options.consent);
    auto captures = X11ScreenCapture::factory(X11CaptureSettings{display, nullptr, true},
                                              [] { return SerialQueue::make(queueLabel(".aidra.capture")); });

    AgentRuntime::Configuration c;
    c.url = options.relayURL;
    c.displays = displays;
    c.initialDisplayID = 0;
    c.maxWidth = 1920;
    c.maxFPS = 30;
    c.maxBitrate = 4'000'000;
    c.identity = identity;
    c.reconnection = AgentRuntime::Reconnection::automatic();
    c.present = [terminal](const SessionEvent& e) { terminal->present(e); };
    c.makeTransport = WebSocketTransport::factory();
    c.makeEncoder = AgentRuntime::encoderFactory(x264BackendFactory());
    // Each injector is built for one pointer geometry and shares the same poster, which it checks
    // for availability on each use.
    c.makeInjector = [poster](const PointerGeometry& g) {
        return std::make_shared<InputInjector>(g, poster, [poster] { return poster->isAvailable(); },
                                               [] { return X11Permissions::isSecureInputActive(); });
    };
    c.clipboard = clipboard;
    c.makeCapture = captures;
    c.makeMosaic = MosaicCapture::factory([] { return SerialQueue::make(queueLabel(".aidra.mosaic")); }, captures);
    c.executors = {SerialQueue::make(tunnelQueueLabel("keepalive")), SerialQueue::make(tunnelQueueLabel("cb")),
                   SerialQueue::make(tunnelQueueLabel("retry")), SerialQueue::make(AgentRuntime::statsQueueLabel()),
                   SerialQueue::make(queueLabel(".aidra.tasks"))};
    auto runtime = AgentRuntime::make(std::move(c));
    // The terminal is attached and the consent handler installed before `start`, so no event or
    // question arrives unhandled.
    terminal->attach(runtime);
    runtime->setOnConsentRequested([terminal](const AgentRuntime::ConsentQuestion& q) { terminal->consentRequested(q); });

    // Ctrl-C or a termination request ends the session in order; a second one after that
    // has its usual effect again.
    auto terminator = SessionTerminator::make(SerialQueue::make(queueLabel(".aidra.signals")),
                                              [terminal, weak = std::weak_ptr<AgentRuntime>(runtime)](int, const std::string& cause) {
                                                  terminal->say(tr("Arrêt demandé ({0}).", {cause}));
                                                  if (auto r = weak.lock()) r->stop();
                                              });
    terminator->arm({SIGINT, SIGTERM});
    // Typed lines go to the session terminal, which answers consent questions with them.
    LineReader input(tty, [terminal](TypedLine line) { terminal->lineTyped(std::move(line)); });

    try {
        runtime->start();
    } catch (const std::exception& e) {
        terminator->disarm();
        printLine(tr("La séance n’a pas pu commencer : {0}", {e.what()}));
        return 1;
    }
    // Blocks until the session ends, including any automatic reconnections.
    runtime->wait();
    terminator->disarm();
    // Waits until the terminal queue has printed every pending line, before the clipboard message
    // and the exit.
    terminalQueue->sync([] {});  // every line printed
    // X drops what a program owned when it ends: what we hold of the clipboard (the person's
    // own text put back, or the technician's) is passed on first.
    if (board->handOver() == X11Clipboard::HandOver::lost)
        printLine(tr("Le contenu du presse-papiers n’a pu être confié à aucun autre programme : il disparaît avec celui-ci."));
    return runtime->exitCode();
}

}  // namespace
}  // namespace aidra

// The clipboard keeper's mode is checked before any parsing, then help, unenrolment, enrolment and
// finally a session. A parse error gives exit code 2 with the usage on standard error. Unenrolment
// wins over an enrolment code.
int main(int argc, char** argv) {
    using namespace aidra;
    // Started by a session that has ended, to keep its clipboard (not for people to type).
    if (argc == 4 && argv[1] == X11ClipboardKeeper::argument) return X11ClipboardKeeper::run(argv[2], argv[3]);
    HostCommandLine options;
    try {
        options = HostCommandLine::parse(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const HostCommandLineError& e) {
        std::cerr << e.message() << '\n' << HostCommandLine::usage() << std::endl;
        return 2;
    }
    if (options.help) {
        std::cout << HostCommandLine::usage() << std::endl;
        return 0;
    }
    // One terminal on standard input and output serves every mode except the clipboard keeper.
    auto tty = std::make_shared<PosixTerminal>(STDIN_FILENO, STDOUT_FILENO);
    if (options.unenrol) return unenrolThisComputer(*tty);
    if (options.enrolmentCode) return enrolThisComputer(options, tty);
    return run(options, tty);
}
