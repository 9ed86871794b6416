#pragma once
#include <cstdint>
#include <optional>

namespace aidra::http {

// Bytes received plus bytes sent and acknowledged on a connected TCP socket,
// as the kernel counts them (handshakes and partial lines included); none when
// the socket gives no such count.
std::optional<std::uint64_t> socketBytesMoved(int socket);

}  // namespace aidra::http
