#pragma once
// Test support: a program run as a child process, its standard output and error read
// together through one pipe, with deadlines instead of sleeps; or run on a pseudo-terminal of
// its own, as in a person's terminal window.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
extern "C" {
#include <sys/pidfd.h>  // glibc 2.36 declares these without C linkage
}

#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/Waiter.hpp"

extern char** environ;

namespace aidra::testing {

// The size of a child's pseudo-terminal.
struct TerminalSize {
    unsigned short columns = 80;
    unsigned short rows = 45;
};

class ChildProcess {
public:
    // Where its standard input comes from: this process's, a pipe the test writes to, or a
    // pseudo-terminal (then its output goes there too, with the terminal's line ends, CR LF).
    enum class Input { inherited, piped, terminal };

    // Starts `argv[0]` (a path) with the given arguments, in this process's environment with
    // `extraEnvironment` ("NAME=value") added. On a terminal, the child is a session of its own
    // whose controlling terminal it is (Ctrl-C typed there interrupts it); what the test writes
    // is typed there, echoed, and read line by line as a terminal does.
    explicit ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment = {},
                          Input input = Input::inherited, TerminalSize size = {}) {
        int fds[2] = {-1, -1};
        int in[2] = {-1, -1};
        std::string terminal;
        if (input == Input::terminal) {
            winsize window{size.rows, size.columns, 0, 0};
            if (::openpty(&fds[0], &fds[1], nullptr, nullptr, &window) != 0) throw std::runtime_error("openpty");
            ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
            ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
            terminal = ::ttyname(fds[1]);
            in[1] = ::fcntl(fds[0], F_DUPFD_CLOEXEC, 0);
        } else if (::pipe2(fds, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe");
        }
        if (input == Input::piped && ::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!terminal.empty()) {
            // Opened by the new session's leader: it becomes the controlling terminal.
            posix_spawn_file_actions_addopen(&actions, 0, terminal.c_str(), O_RDWR, 0);
            posix_spawn_file_actions_adddup2(&actions, 0, 1);
            posix_spawn_file_actions_adddup2(&actions, 0, 2);
        } else {
            if (in[0] >= 0) posix_spawn_file_actions_adddup2(&actions, in[0], 0);
            posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
            posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        }
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::vector<char*> env;  // the added ones first: the first of two equal names wins
        for (const auto& e : extraEnvironment) env.push_back(const_cast<char*>(e.c_str()));
        for (char** e = environ; *e; ++e) env.push_back(*e);
        env.push_back(nullptr);
        // A process group of its own (on a terminal, a session of its own and so a group too),
        // so that what it starts goes with it.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        if (!terminal.empty()) {
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        } else {
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
            posix_spawnattr_setpgroup(&attributes, 0);
        }
        const int rc = ::posix_spawn(&pid_, args[0], &actions, &attributes, args.data(), env.data());
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (in[0] >= 0) ::close(in[0]);
        in_ = in[1];
        if (rc != 0) {
            ::close(fds[0]);
            closeInput();
            throw std::runtime_error("cannot start " + argv[0]);
        }
        out_ = fds[0];
        pidfd_ = ::pidfd_open(pid_, 0);
        if (pidfd_ < 0) throw std::runtime_error("pidfd_open");
    }
    // Kills whatever is left of its process group.
    ~ChildProcess() {
        ::kill(-pid_, SIGKILL);
        if (!status_) wait(kWait);
        if (out_ >= 0) ::close(out_);
        closeInput();
        ::close(pidfd_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads until `text` has appeared in the output, the output ends or the deadline passes.
    bool waitForOutput(std::string_view text, std::chrono::milliseconds within = kWait) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (output_.find(text) == std::string::npos) {
            if (out_ < 0 || !readSome(deadline)) return output_.find(text) != std::string::npos;
        }
        return true;
    }

    // Reads until the output ends: the program and every program it started that kept its
    // output have ended. Whether that came before the deadline.
    bool waitForOutputEnd(std::chrono::milliseconds within = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (out_ >= 0 && readSome(deadline)) {
        }
        return out_ < 0;
    }

    // The exit status, or 128 + the signal that ended it; none when still running at the deadline.
    std::optional<int> wait(std::chrono::milliseconds within = kWait) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (!reap()) {
            pollfd p[2] = {{pidfd_, POLLIN, 0}, {out_, POLLIN, 0}};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || ::poll(p, out_ >= 0 ? 2 : 1, static_cast<int>(left.count())) == 0) return std::nullopt;
            if (out_ >= 0 && p[1].revents) readSome(deadline);
        }
        // What it wrote before it ended (a program it started may still hold the pipe open).
        while (out_ >= 0 && readSome(std::chrono::steady_clock::now())) {
        }
        return status_;
    }

    // Piped or terminal input only: writes `text` (false when the child no longer reads), or ends
    // the input (on a terminal, only the test's side of it).
    bool write(std::string_view text) {
        while (in_ >= 0 && !text.empty()) {
            const auto n = ::write(in_, text.data(), text.size());
            if (n <= 0) return false;
            text.remove_prefix(static_cast<std::size_t>(n));
        }
        return in_ >= 0;
    }
    void closeInput() {
        if (in_ >= 0) ::close(in_);
        in_ = -1;
    }

    void signal(int sig) {
        if (!status_) ::pidfd_send_signal(pidfd_, sig, nullptr, 0);
    }
    const std::string& output() const { return output_; }

private:
    // One read with the deadline; false at the end of the output or at the deadline.
    bool readSome(std::chrono::steady_clock::time_point deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{out_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(std::max<long>(0, left.count()))) <= 0) return false;
        char buf[4096];
        const auto n = ::read(out_, buf, sizeof buf);
        if (n <= 0) {
            ::close(out_);
            out_ = -1;
            return false;
        }
        output_.append(buf, static_cast<std::size_t>(n));
        return true;
    }
    bool reap() {
        int st = 0;
        if (::waitpid(pid_, &st, WNOHANG) != pid_) return false;
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return true;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int in_ = -1;
    int pidfd_ = -1;
    std::string output_;
    std::optional<int> status_;
};

}  // namespace aidra::testing
