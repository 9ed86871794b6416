/*
 * Reads typed lines on a thread of its own, which polls the terminal's input together with the
 * read end of a pipe. The destructor writes a byte into that pipe to wake the thread, joins it and
 * closes both ends. Each call of `readAvailable` may yield several lines, each passed to `onLine_`
 * on the reader thread.
 */
#include "app/host/LineReader.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace aidra {

LineReader::LineReader(std::shared_ptr<PosixTerminal> terminal, std::function<void(TypedLine)> onLine)
    : terminal_(std::move(terminal)), onLine_(std::move(onLine)) {
    if (pipe2(wake_, O_CLOEXEC) != 0) return;  // without a way to wake it, nothing is read
    thread_ = std::thread([this] { run(); });
}

LineReader::~LineReader() {
    if (wake_[1] >= 0) {
        const char byte = 0;
        [[maybe_unused]] auto n = ::write(wake_[1], &byte, 1);
    }
    if (thread_.joinable()) thread_.join();
    for (int fd : wake_)
        if (fd >= 0) ::close(fd);
}

void LineReader::run() {
    for (;;) {
        pollfd fds[2] = {{terminal_->input(), POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // A poll interrupted by a signal is retried; any other error ends the reader.
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Checked before the input, so a wake-up stops the thread even while typed lines are
        // waiting.
        if (fds[1].revents) return;
        if (!fds[0].revents) continue;
        auto lines = terminal_->readAvailable();
        if (!lines) return;  // the input ended
        for (auto& line : *lines) onLine_(std::move(line));
    }
}

}  // namespace aidra
