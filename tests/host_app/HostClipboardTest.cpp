// The person's clipboard once aidra-host has ended: what the program held of it outlives the
// program, on a private X server where the person copied with a program of its own (xclip).
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <regex>

#include "core/session/ClipboardReceipt.hpp"
#include "core/session/StatsPayload.hpp"
#include "support/ChildProcess.hpp"
#include "support/TestViewer.hpp"
#include "support/XvfbServer.hpp"
#include "x11/X11TestClient.hpp"

namespace aidra::testing {
namespace {

using namespace std::chrono_literals;

const std::string kPersonsText = "Liste de courses : pain, œufs";

// The processes whose arguments hold all of `words`.
std::vector<pid_t> processesWith(const std::vector<std::string>& words) {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const auto name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "cmdline");
        std::vector<std::string> args;
        for (std::string a; std::getline(in, a, '\0');) args.push_back(a);
        if (std::all_of(words.begin(), words.end(),
                        [&](const std::string& w) { return std::find(args.begin(), args.end(), w) != args.end(); }))
            found.push_back(std::stoi(name));
    }
    return found;
}

// Waits until the process has ended; whether it did within `within`.
bool ends(pid_t pid, std::chrono::milliseconds within) {
    const int fd = ::pidfd_open(pid, 0);
    if (fd < 0) return errno == ESRCH;
    pollfd p{fd, POLLIN, 0};
    const bool ended = ::poll(&p, 1, static_cast<int>(within.count())) == 1;
    ::close(fd);
    return ended;
}

class HostClipboard : public ::testing::Test {
protected:
    void SetUp() override {
        svc.start();
        // The person copies with a program that serves the clipboard only until another takes it.
        std::ofstream(copied) << kPersonsText;
        xclip = std::make_unique<ChildProcess>(std::vector<std::string>{"/usr/bin/xclip", "-selection", "clipboard", copied},
                                               std::vector<std::string>{"DISPLAY=" + server.display()});
        ASSERT_TRUE(watch.waitForOwner("CLIPBOARD", [](xcb_window_t w) { return w != XCB_NONE; }));
        personsOwner = watch.selectionOwner("CLIPBOARD");
    }
    void TearDown() override {
        if (HasFailure() && host) ADD_FAILURE() << "aidra-host said:\n" << host->output();
        svc.stop();
        std::filesystem::remove(copied);
    }

    // aidra-host through consent and the first picture, with a technician who takes receipts.
    void startSharing() {
        host = std::make_unique<ChildProcess>(
            std::vector<std::string>{AIDRA_HOST_PROGRAM, "--service", svc.baseURL(), "--display", server.display(), "--code",
                                     "--consent=accept"},
            std::vector<std::string>{"AIDRA_UI_LANGUAGE=fr"});
        ASSERT_TRUE(host->waitForOutput(" (valable 10 min)", 60s));
        std::smatch m;
        ASSERT_TRUE(std::regex_search(host->output(), m, std::regex("technicien : ([0-9]{6}) \\(valable")));
        const auto session = svc.tickets().findHost({.sessionCode = m[1].str()});
        ASSERT_TRUE(session);
        viewer = std::make_unique<TestViewer>(svc, WebSocketTransport::factory(), session->sessionID);
        ASSERT_EQ(next(MsgType::mediaConfig).msgType, MsgType::mediaConfig);
        viewer->sendSealed(MsgType::stats, ProtoJSON::encode(StatsPayload::make(0, 0, 0, 0, 0, true)));
    }
    // The next frame of this type from the host, passing over pictures and statistics.
    Frame next(MsgType type) {
        for (;;) {
            auto f = viewer->next();
            if (f.msgType == type) return f;
        }
    }
    // The technician hands a text over; whether the host took it.
    bool handOver(const std::string& text) {
        viewer->sendSealed(MsgType::clipboard, bytesOf(text));
        return ClipboardReceipt::fromWire(next(MsgType::clipboardAck).payload).accepted;
    }
    // Ctrl-C, then the program's exit status once it has ended and nothing of it holds its output.
    std::optional<int> endWithCtrlC() {
        host->signal(SIGINT);
        const auto status = host->wait(60s);
        if (status && !host->waitForOutputEnd(60s)) ADD_FAILURE() << "something the program started still holds its output";
        return status;
    }
    std::optional<std::string> clipboard(const std::string& target = "UTF8_STRING") {
        return outputOf({"xclip", "-o", "-selection", "clipboard", "-t", target}, server.display(), 60s);
    }

    XvfbServer server{{"-screen", "0", "640x480x24"}};
    devservice::DevService svc{serviceOptions(false)};
    TestClient watch{server.display()};
    std::string copied = std::filesystem::temp_directory_path() / ("aidra-copied-" + std::to_string(::getpid()));
    std::unique_ptr<ChildProcess> xclip;
    xcb_window_t personsOwner = XCB_NONE;
    std::unique_ptr<ChildProcess> host;
    std::unique_ptr<TestViewer> viewer;
};

TEST_F(HostClipboard, ThePersonsTextIsBackAfterTheProgramHasEnded) {
    ASSERT_NO_FATAL_FAILURE(startSharing());
    ASSERT_TRUE(handOver("texte du technicien"));
    EXPECT_EQ(clipboard(), "texte du technicien");
    EXPECT_NE(watch.selectionOwner("CLIPBOARD"), personsOwner) << "the person's program has let go of it and ends";

    EXPECT_EQ(endWithCtrlC(), 0);
    EXPECT_NE(host->output().find("presse-papiers rétabli"), std::string::npos);
    EXPECT_EQ(clipboard(), kPersonsText);

    // A small process keeps it, away from the terminal, until the person copies something else.
    const auto keepers = processesWith({"--keep-clipboard", server.display()});
    ASSERT_EQ(keepers.size(), 1u);
    EXPECT_EQ(::getsid(keepers[0]), keepers[0]) << "a session of its own: the terminal's Ctrl-C and hang-up miss it";
    TestSelectionOwner newer(server.display(), {{"UTF8_STRING", bytesOf("nouveau")}});
    EXPECT_EQ(clipboard(), "nouveau");
    EXPECT_TRUE(ends(keepers[0], 60s));
}

TEST_F(HostClipboard, WithoutAHandOverTheClipboardIsNeverTaken) {
    ASSERT_NO_FATAL_FAILURE(startSharing());
    EXPECT_FALSE(handOver(std::string("\xFF\xFE", 2))) << "not UTF-8: refused";
    EXPECT_EQ(endWithCtrlC(), 0);
    EXPECT_EQ(host->output().find("presse-papiers rétabli"), std::string::npos);
    EXPECT_EQ(watch.selectionOwner("CLIPBOARD"), personsOwner);
    EXPECT_EQ(clipboard(), kPersonsText);
    EXPECT_TRUE(processesWith({"--keep-clipboard", server.display()}).empty());
}

TEST_F(HostClipboard, TheDesktopsClipboardManagerTakesWhatTheProgramHeld) {
    TestClipboardManager manager(server.display());
    ASSERT_NO_FATAL_FAILURE(startSharing());
    ASSERT_TRUE(handOver("texte du technicien"));
    EXPECT_EQ(endWithCtrlC(), 0);
    EXPECT_EQ(clipboard(), kPersonsText);
    EXPECT_EQ(watch.selectionOwner("CLIPBOARD"), manager.clipboardWindow());
    EXPECT_EQ(manager.savedTargets(), std::vector<std::string>{"UTF8_STRING"});
    EXPECT_TRUE(processesWith({"--keep-clipboard", server.display()}).empty());
}

}  // namespace
}  // namespace aidra::testing
