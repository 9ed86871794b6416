#include "app/host/LineReader.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace aidra {

LineReader::LineReader(int fd, std::function<void(std::string)> onLine) : fd_(fd), onLine_(std::move(onLine)) {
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
    std::string line;
    char buffer[1024];
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the input ended
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] == '\n') {
                onLine_(std::exchange(line, {}));
            } else if (line.size() < maxLine) {
                line.push_back(buffer[i]);
            }
        }
    }
}

}  // namespace aidra
