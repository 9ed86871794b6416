#include "platform/x11/XWakePipe.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/x11/X11Error.hpp"

namespace aidra {

XWakePipe::XWakePipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw X11Error::connectionLost();
    read_ = fds[0];
    write_ = fds[1];
}

XWakePipe::~XWakePipe() {
    close(read_);
    close(write_);
}

void XWakePipe::wake() {
    const char byte = 1;
    [[maybe_unused]] auto n = write(write_, &byte, 1);  // a full pipe is already awake
}

void XWakePipe::wait(XConnection& connection) {
    pollfd fds[2] = {{read_, POLLIN, 0}, {xcb_get_file_descriptor(connection.get()), POLLIN, 0}};
    // A broken link would read as always ready: then only the pipe counts.
    const nfds_t count = connection.hasError() ? 1 : 2;
    if (poll(fds, count, -1) > 0 && (fds[0].revents & POLLIN)) {
        char buffer[64];
        while (read(read_, buffer, sizeof buffer) > 0) {
        }
    }
}

}  // namespace aidra
