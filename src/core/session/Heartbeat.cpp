/*
 * Builds ping and pong frames and reads back their echo number.
 */
#include "core/session/Heartbeat.hpp"

#include "core/proto/BE.hpp"
#include "core/proto/ProtoError.hpp"

namespace aidra::Heartbeat {

namespace {

Frame make(std::uint64_t echo, std::uint8_t flags) {
    const auto n = BE::u64(echo);
    // Both carry MsgType::ping; only the flags byte tells them apart, so a pong is a ping frame
    // with bit 0 set.
    return Frame{MsgType::ping, flags, Bytes(n.begin(), n.end())};
}

}  // namespace

Frame ping(std::uint64_t echo) { return make(echo, 0); }
Frame pong(std::uint64_t echo) { return make(echo, pongFlag); }

std::uint64_t echo(const Frame& frame) {
    if (frame.payload.size() < 8) throw ProtoError::shortFrame();
    return BE::readU64(frame.payload, 0);
}

}  // namespace aidra::Heartbeat
