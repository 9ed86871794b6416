// The console program's command line and its ending by signal, on the offscreen platform.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/FileContents.hpp"
#include "support/Waiter.hpp"
#include "support/XvfbServer.hpp"

namespace aidra::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class ConsoleProgram : public ::testing::Test {
protected:
    ConsoleProgram() {
        char name[] = "/tmp/aidra-console-XXXXXX";
        home = ::mkdtemp(name);
    }
    ~ConsoleProgram() override { fs::remove_all(home); }

    std::optional<PipedChild> start(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), std::string(AIDRA_BUILD_DIR) + "/src/app/console/aidra-console");
        return PipedChild::start(arguments, 1,
                                 {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
                                  "XDG_DATA_HOME=" + (home / "data").string(), "QT_QPA_PLATFORM=offscreen",
                                  "AIDRA_UI_LANGUAGE=fr", "DBUS_SESSION_BUS_ADDRESS=disabled:"});
    }
    // Waits for the program's end; its status.
    static int finish(PipedChild& child, std::string& out) {
        const bool ended = child.read(out, Clock::now() + kWait, [](const std::string&) { return false; });
        return child.end(ended ? std::nullopt : std::optional<int>(SIGKILL));
    }
    std::string settings() const { return fileContents(home / "config" / "ch.ostrel.aidra.console" / "settings.ini"); }

    fs::path home;
};

TEST_F(ConsoleProgram, HelpAndRefusedServiceEndAtOnce) {
    std::string out;
    auto help = start({"--help"});
    ASSERT_TRUE(help);
    int status = finish(*help, out);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(out.find("usage: aidra-console"), std::string::npos);

    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--service", "ftp://relais.example"}, {"--service"}, {"--unknown"}}) {
        auto refused = start(arguments);
        ASSERT_TRUE(refused);
        status = finish(*refused, out);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 2);
    }
    EXPECT_EQ(settings().find("relais"), std::string::npos);
}

TEST_F(ConsoleProgram, TerminationSignalQuitsThroughTheApplication) {
    for (const int signal : {SIGTERM, SIGINT}) {
        fs::remove_all(home / "config");
        auto console = start({"--service", "http://127.0.0.1:9"});
        ASSERT_TRUE(console);
        // The service is written once main runs, after the signals were blocked: a signal
        // sent from then on waits for the event loop.
        ASSERT_TRUE(pollUntil([&] { return settings().find("relais") != std::string::npos; }));
        ::kill(console->pid, signal);
        std::string out;
        const int status = finish(*console, out);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    // The chosen service is kept for the next launches, as the sign-in view keeps it.
    EXPECT_NE(settings().find("relais=http://127.0.0.1:9"), std::string::npos) << settings();
}

}  // namespace
}  // namespace aidra::testing
