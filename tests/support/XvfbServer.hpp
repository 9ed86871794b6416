#pragma once
// Test support: an X server of the test's own (Xvfb), with the options the test needs, on a
// display number the server picks itself, ended when the object goes; and a way to run
// another X client (xclip) against it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/Waiter.hpp"

extern char** environ;

namespace aidra::testing {

// A child process whose file descriptor `childFd` writes into a pipe that the parent reads.
struct PipedChild {
    pid_t pid = -1;
    int readFd = -1;

    // None when the program cannot be started. Standard input comes from /dev/null; standard
    // error (and standard output, unless it is `childFd`) goes there.
    static std::optional<PipedChild> start(std::vector<std::string> args, int childFd,
                                           const std::vector<std::string>& extraEnv = {}) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env(extraEnv);
        for (char** e = environ; *e; ++e) {
            const std::string_view entry(*e);
            bool replaced = false;
            for (const auto& x : extraEnv) replaced |= entry.substr(0, x.find('=') + 1) == x.substr(0, x.find('=') + 1);
            if (!replaced) env.emplace_back(entry);
        }
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], childFd);
        if (childFd != 1) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        PipedChild child;
        const int rc = posix_spawnp(&child.pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            close(fds[0]);
            return std::nullopt;
        }
        child.readFd = fds[0];
        return child;
    }

    // Reads until `done` holds for what was read, the pipe closes, or the deadline passes;
    // whether it ended without passing the deadline.
    template <class Done>
    bool read(std::string& into, std::chrono::steady_clock::time_point deadline, Done&& done) {
        while (!done(into)) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{readFd, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
            char buffer[65536];
            const ssize_t n = ::read(readFd, buffer, sizeof buffer);
            if (n <= 0) return true;
            into.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }

    // Ends the child with `signal` (none: lets it end by itself) and returns its exit status.
    int end(std::optional<int> signal) {
        if (readFd >= 0) close(readFd);
        readFd = -1;
        if (signal) kill(pid, *signal);
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }
};

class XvfbServer {
public:
    // `options` as for Xvfb, for example {"-screen", "0", "3360x1080x24", "-extension", "XTEST"}.
    explicit XvfbServer(std::vector<std::string> options = {"-screen", "0", "1920x1080x24"}) {
        // -noreset: the server would reset whenever its last client leaves, refusing connections meanwhile.
        std::vector<std::string> args{"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-noreset"};
        args.insert(args.end(), options.begin(), options.end());
        auto child = PipedChild::start(args, 3);
        if (!child) throw std::runtime_error("Xvfb cannot start");
        child_ = *child;
        // The server writes its display number once it accepts connections.
        std::string number;
        child_.read(number, std::chrono::steady_clock::now() + kWait,
                    [](const std::string& s) { return s.find('\n') != std::string::npos; });
        if (number.find('\n') == std::string::npos) {
            stop();
            throw std::runtime_error("Xvfb did not start");
        }
        display_ = ":" + number.substr(0, number.find('\n'));
    }
    ~XvfbServer() { end(SIGTERM); }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    const std::string& display() const { return display_; }

    // Ends the server now, as a crash would for its clients.
    void stop() { end(SIGKILL); }

private:
    void end(int signal) {
        if (child_.pid <= 0) return;
        child_.end(signal);
        child_.pid = -1;
    }

    PipedChild child_;
    std::string display_;
};

// Runs an X client with DISPLAY set and returns what it wrote on its standard output, or none
// when it fails or takes longer than `timeout`.
inline std::optional<std::string> outputOf(std::vector<std::string> args, const std::string& display,
                                           std::chrono::milliseconds timeout = kWait) {
    auto child = PipedChild::start(std::move(args), 1, {"DISPLAY=" + display});
    if (!child) return std::nullopt;
    std::string out;
    const bool finished =
        child->read(out, std::chrono::steady_clock::now() + timeout, [](const std::string&) { return false; });
    const int status = child->end(finished ? std::nullopt : std::optional<int>(SIGKILL));
    if (!finished || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return out;
}

}  // namespace aidra::testing
