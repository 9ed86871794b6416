#pragma once
#include <cstdint>

#include "core/proto/Frame.hpp"

namespace aidra {

// Clear ping and pong frames carrying an 8-byte big-endian echo number.
namespace Heartbeat {

inline constexpr std::uint8_t pongFlag = 1;

Frame ping(std::uint64_t echo);
Frame pong(std::uint64_t echo);
// Only bit 0 of the flags tells a pong from a ping.
inline bool isPong(const Frame& frame) { return (frame.flags & pongFlag) != 0; }
// The first 8 payload bytes; further bytes are ignored. Throws ProtoError::shortFrame
// below 8 bytes. Neither the type nor the flags are looked at.
std::uint64_t echo(const Frame& frame);

}  // namespace Heartbeat
}  // namespace aidra
