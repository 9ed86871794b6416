#include "core/http/SocketActivity.hpp"

// The kernel's own tcp_info (newer than the C library's) carries the byte counts.
#include <linux/tcp.h>
#include <cstddef>
#include <netinet/in.h>
#include <sys/socket.h>

namespace aidra::http {

std::optional<std::uint64_t> socketBytesMoved(int socket) {
    struct tcp_info info {};
    socklen_t length = sizeof info;
    if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return std::nullopt;
    if (length < offsetof(struct tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received) return std::nullopt;
    return info.tcpi_bytes_received + info.tcpi_bytes_acked;
}

}  // namespace aidra::http
