#pragma once
// Test support: the aidra-host program run as a person runs it, on a computer of its own: an X
// server of the test's (Xvfb) and a private D-Bus session whose unlocked keyring holds the
// host's identity, apart from every other test's and from the developer's own keyring. The
// keyring lives as long as the object, so that a second run finds what the first enrolled.
//
//   HostComputer computer;
//   auto host = computer.run({"--service", url, "--enrolment-code", code});
//   ASSERT_TRUE(host->waitForOutput("Les quatre mots : "));
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/ChildProcess.hpp"
#include "support/Waiter.hpp"
#include "support/XvfbServer.hpp"

namespace aidra::testing {

// A D-Bus session bus and an unlocked gnome-keyring serving the Secret Service on it, with a
// home directory of their own; both end with the object.
class PrivateKeyring {
public:
    PrivateKeyring() {
        char pattern[] = "/tmp/aidra-keyring-XXXXXX";
        if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
        root_ = pattern;
        const auto home = root_ / "home", runtime = root_ / "runtime";
        std::filesystem::create_directories(home / ".local/share/keyrings");
        std::filesystem::create_directories(home / ".config");
        std::filesystem::create_directories(runtime);
        ::chmod(runtime.c_str(), 0700);
        environment_ = {"HOME=" + home.string(), "XDG_DATA_HOME=" + (home / ".local/share").string(),
                        "XDG_CONFIG_HOME=" + (home / ".config").string(), "XDG_RUNTIME_DIR=" + runtime.string()};
        bus_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"}, environment_);
        if (!bus_->waitForOutput("\n")) throw std::runtime_error("dbus-daemon gave no address");
        const std::string& out = bus_->output();
        environment_.push_back("DBUS_SESSION_BUS_ADDRESS=" + out.substr(0, out.find('\n')));
        // Unlocking with a password makes the default ("login") collection, unlocked.
        keyring_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/bin/gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
            environment_, ChildProcess::Input::piped);
        keyring_->write("aidra-test-keyring");
        keyring_->closeInput();
        // A client that asks before the daemon owns its name would have D-Bus start a second,
        // locked one: wait for the name, then for the unlocked default collection.
        if (!pollUntil([&] { return ready(); })) throw std::runtime_error("the keyring did not start");
    }
    ~PrivateKeyring() {
        keyring_.reset();
        bus_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;

    // "NAME=value" entries that put a program on this bus and keyring.
    const std::vector<std::string>& environment() const { return environment_; }

private:
    bool ready() {
        const auto ask = [&](std::vector<std::string> call) {
            ChildProcess c(call, environment_);
            c.wait();
            return c.output();
        };
        return ask({"/usr/bin/dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                    "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"})
                       .find("boolean true") != std::string::npos &&
               ask({"/usr/bin/dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.secrets",
                    "/org/freedesktop/secrets", "org.freedesktop.Secret.Service.ReadAlias", "string:default"})
                       .find("collection/") != std::string::npos;
    }

    std::filesystem::path root_;
    std::vector<std::string> environment_;
    std::unique_ptr<ChildProcess> bus_, keyring_;
};

// One computer for the host program: its screen and its keyring. The program's texts are French.
class HostComputer {
public:
    HostComputer() { ::signal(SIGPIPE, SIG_IGN); }  // a program that ended no longer reads its input

    // aidra-host with these arguments (the screen is added), what the person types piped in, or
    // typed in a terminal of 80 columns.
    std::unique_ptr<ChildProcess> run(std::vector<std::string> arguments,
                                      ChildProcess::Input input = ChildProcess::Input::piped) {
        std::vector<std::string> argv{AIDRA_HOST_PROGRAM, "--display", screen.display()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        auto environment = keyring.environment();
        environment.push_back("AIDRA_UI_LANGUAGE=fr");
        return std::make_unique<ChildProcess>(argv, environment, input, TerminalSize{80, 45});
    }

    // The four words the program printed, as "a · b · c · d"; empty when it printed none.
    static std::string printedWords(const ChildProcess& host) {
        static const std::regex words("Les quatre mots : ([^\r\n]+)\r?\n");
        std::smatch m;
        return std::regex_search(host.output(), m, words) ? m[1].str() : std::string();
    }

    XvfbServer screen{{"-screen", "0", "1280x800x24"}};
    PrivateKeyring keyring;
};

}  // namespace aidra::testing
