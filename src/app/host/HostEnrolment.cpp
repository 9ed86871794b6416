/*
 * Runs the host program's two enrolment modes and turns their results into exit codes.
 * `enrolThisComputer` checks that the keychain can hold an identity and refuses a computer already
 * enrolled. It then builds the ceremony's configuration and connects an `EnrolmentTerminal` to the
 * ceremony, to Ctrl-C and termination signals, and to typed lines. Finally it starts the ceremony
 * and blocks until the terminal reports the outcome. `unenrolThisComputer` removes the stored
 * identity and reports whether there was one to remove.
 */
#include "app/host/HostEnrolment.hpp"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <iostream>

#include "aidra/BuildConfig.hpp"
#include "app/host/EnrolmentTerminal.hpp"
#include "app/host/LineReader.hpp"
#include "core/dispatch/SerialQueue.hpp"
#include "core/host/PosixTerminal.hpp"
#include "core/host/SessionTerminator.hpp"
#include "core/host/TerminalField.hpp"
#include "core/host/TerminalLines.hpp"
#include "core/identity/EnrolmentCeremony.hpp"
#include "core/l10n/AidraLocalization.hpp"
#include "core/secrets/HostKeychain.hpp"
#include "core/transport/WebSocketTransport.hpp"
#include "platform/x11/X11DisplayEnumerator.hpp"

namespace aidra {
namespace {

// Every queue name starts with the build's identifier prefix, which keeps them apart from other
// programs' queues.
std::string queueLabel(const char* suffix) { return std::string(build::kAppIdentifierPrefix) + suffix; }

void printLine(const TerminalDevice& tty, const std::string& line) {
    writeTerminalLines(std::cout, {line}, tty.columns());
}

std::string machineName() {
    char name[256] = {};
    // The buffer starts zeroed and `gethostname` may fill only 255 bytes, so the name always ends
    // in a zero. An error or an empty name gives "Linux".
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "Linux";
    return name;
}

// The console shows the host's screens while it compares the words; an enrolment needs
// none, so a display that cannot be read is no reason to stop.
std::vector<DisplayDescriptor> screens(const std::optional<std::string>& display) {
    std::vector<DisplayDescriptor> out;
    try {
        // The `--display`-style option wins over `DISPLAY`; with neither, an empty name goes to
        // the enumerator.
        const char* fromEnvironment = std::getenv("DISPLAY");
        for (const auto& d : X11DisplayEnumerator(display.value_or(fromEnvironment ? fromEnvironment : "")).displays())
            out.push_back(d.descriptor());
    } catch (const std::exception&) {
    }
    return out;
}

// The keychain's warnings, and whether it can keep an identity at all.
bool keychainCanKeepAnIdentity(HostKeychain& keychain, const TerminalDevice& tty) {
    // The banner lines are printed even when the keychain is usable.
    for (const auto& line : keychain.bannerLines()) printLine(tty, line);
    if (!keychain.mode().isUnavailable()) return true;
    printLine(tty,
              tr("Ce Mac ne peut pas conserver la clé d'identité que le rattachement exige : nous ne commençons donc "
                 "pas, plutôt que de vous rattacher à une entreprise sans pouvoir vous y connecter ensuite. Rappelez "
                 "votre interlocuteur, il vous indiquera la version à installer."));
    return false;
}

}  // namespace

int enrolThisComputer(const HostCommandLine& options, const std::shared_ptr<PosixTerminal>& tty) {
    auto& keychain = HostKeychain::shared();
    // Refused before anything reaches the network, with exit code 1.
    if (!keychainCanKeepAnIdentity(keychain, *tty)) return static_cast<int>(EnrolmentTerminal::Outcome::failed);
    auto identity = std::make_shared<HostIdentity>(keychain.store());
    const EnrolmentState state = identity->state();
    // Already enrolled counts as a failure (exit 1), and the stored enrolment stays untouched.
    if (const auto& record = state.record()) {
        printLine(*tty, tr("Cet ordinateur est déjà rattaché à {0} : rien n’a été changé. Pour le rattacher "
                           "ailleurs, retirez-le d’abord (--unenrol).",
                           {TerminalField::cut(record->displayTenant())}));
        return static_cast<int>(EnrolmentTerminal::Outcome::failed);
    }

    EnrolmentCeremony::Configuration c;
    c.relayURL = options.relayURL;
    // `main` calls this only when an enrolment code was given, so the optional holds a value here.
    c.code = *options.enrolmentCode;
    c.hostName = options.hostName.value_or(machineName());
    c.forceAllowed = options.allowForced;
    c.identity = identity;
    // The relay's address was checked: the service's address derives from it.
    c.api = std::make_shared<HTTPEnrolmentAPI>(*HTTPEnrolmentAPI::apiURL(options.relayURL, HTTPEnrolmentAPI::completePath),
                                               std::nullopt, std::make_shared<http::CurlHTTPTransport>());
    c.displays = screens(options.display);
    c.makeTransport = WebSocketTransport::factory();
    c.keepAliveClock = std::make_shared<SystemKeepAliveClock>();
    c.executor = SerialQueue::make(tunnelQueueLabel("keepalive"));
    c.callbackExecutor = SerialQueue::make(tunnelQueueLabel("cb"));
    auto ceremony = EnrolmentCeremony::make(std::move(c));

    // The worker queue is separate from the terminal queue, so a confirmation waiting for the
    // service never holds up printing or typed answers.
    auto terminalQueue = SerialQueue::make(queueLabel(".aidra.terminal"));
    auto terminal = std::make_shared<EnrolmentTerminal>(terminalQueue, SerialQueue::make(queueLabel(".aidra.tasks")),
                                                        std::cout, tty, options.consent);
    // Attached before `start`, so no ceremony event goes out before its callback is installed.
    terminal->attach(ceremony);

    // Ctrl-C or a termination request abandons the enrolment in order.
    auto terminator = SessionTerminator::make(SerialQueue::make(queueLabel(".aidra.signals")),
                                              [terminal](int, const std::string&) { terminal->interrupt(); });
    terminator->arm({SIGINT, SIGTERM});
    // The reader lives until this function returns; its destructor stops and joins its thread.
    LineReader input(tty, [terminal](TypedLine line) { terminal->lineTyped(std::move(line)); });

    printLine(*tty, tr("Connexion à notre service…"));
    try {
        ceremony->start();
    } catch (const std::exception& e) {
        // Disarmed so that signals get their usual effect again once the enrolment has ended.
        terminator->disarm();
        printLine(*tty, tr("Le rattachement n'a pas abouti"));
        printLine(*tty, tr("Pour le support : {0}", {TerminalField::cut(e.what())}));
        return static_cast<int>(EnrolmentTerminal::Outcome::failed);
    }
    // Blocks until the terminal has both an outcome and the connection's end.
    const auto outcome = terminal->wait();
    terminator->disarm();
    // Waits for the terminal queue to drain, so no pending line is lost when the program exits.
    terminalQueue->sync([] {});  // every line printed
    return static_cast<int>(outcome);
}

int unenrolThisComputer(const TerminalDevice& tty) {
    auto& keychain = HostKeychain::shared();
    for (const auto& line : keychain.bannerLines()) printLine(tty, line);
    HostIdentity identity(keychain.store());
    // A keychain that cannot be read says "not enrolled": the removal still runs, and fails.
    const bool wasEnrolled = identity.state().isEnrolled();
    try {
        // Runs even when nothing seems enrolled; only a thrown error makes the removal fail, with
        // exit code 1.
        identity.unenrol();
    } catch (const std::exception& e) {
        printLine(tty, tr("Le retrait a échoué : {0}", {TerminalField::cut(e.what())}));
        return 1;
    }
    printLine(tty, wasEnrolled ? tr("Cet ordinateur n’est plus rattaché. Son nom reste dans la liste de votre "
                                    "prestataire : demandez-lui de le retirer.")
                               : tr("Cet ordinateur n’est rattaché à aucune entreprise : rien à retirer."));
    return 0;
}

}  // namespace aidra
