#include "core/host/PosixTerminal.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace aidra {

int PosixTerminal::columns() const {
    winsize size{};
    if (::ioctl(output_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return defaultColumns;
    return size.ws_col;
}

std::uint64_t PosixTerminal::discardTypedAhead() {
    std::lock_guard lock(mutex_);
    if (::tcflush(input_, TCIFLUSH) != 0) {
        // Not a terminal: what a pipe holds was written before the question too.
        constexpr int maxReads = 16;
        for (int i = 0; i < maxReads && !ended_ && !readOnce().empty(); ++i) {
        }
    }
    partial_.clear();
    return ++generation_;
}

std::optional<std::vector<TypedLine>> PosixTerminal::readAvailable() {
    std::lock_guard lock(mutex_);
    const std::string bytes = readOnce();
    if (ended_) return std::nullopt;
    std::vector<TypedLine> lines;
    for (char c : bytes) {
        if (c == '\n') {
            lines.push_back({std::exchange(partial_, {}), generation_});
        } else if (partial_.size() < maxLine) {
            partial_.push_back(c);
        }
    }
    return lines;
}

std::string PosixTerminal::readOnce() {
    if (ended_) return {};
    // Polled again under the lock: a discard may have taken what woke the reader, and a
    // read must never wait while the lock is held.
    pollfd p{input_, POLLIN, 0};
    int ready;
    do ready = ::poll(&p, 1, 0);
    while (ready < 0 && errno == EINTR);
    if (ready < 0 || (p.revents & POLLNVAL)) {
        ended_ = true;
        return {};
    }
    if (ready == 0) return {};
    char buffer[1024];
    const ssize_t n = ::read(input_, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return {};
    if (n <= 0) {
        ended_ = true;
        return {};
    }
    return std::string(buffer, static_cast<std::size_t>(n));
}

}  // namespace aidra
