#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string_view>

namespace aidra {

// Type byte of a wire message. The raw values are fixed wire numbers (not contiguous).
enum class MsgType : std::uint8_t {
    hello = 0x01,
    session = 0x02,
    peer = 0x03,
    mediaConfig = 0x10,
    video = 0x11,
    pointer = 0x20,
    key = 0x21,
    clipboard = 0x22,
    hostIdentity = 0x23,
    clipboardAck = 0x24,
    collaboration = 0x25,
    reqKeyframe = 0x30,
    setDisplay = 0x31,
    setQuality = 0x32,
    stats = 0x40,
    ping = 0x4F,
};

// Every case in declaration order.
inline constexpr std::array<MsgType, 16> allMsgTypes{
    MsgType::hello,        MsgType::session,    MsgType::peer,        MsgType::mediaConfig,
    MsgType::video,        MsgType::pointer,    MsgType::key,         MsgType::clipboard,
    MsgType::hostIdentity, MsgType::clipboardAck, MsgType::collaboration, MsgType::reqKeyframe,
    MsgType::setDisplay,   MsgType::setQuality, MsgType::stats,       MsgType::ping,
};

constexpr std::uint8_t rawValue(MsgType t) noexcept { return static_cast<std::uint8_t>(t); }

// Exact match of the sixteen raw values; anything else is none.
std::optional<MsgType> msgTypeFromRaw(std::uint8_t raw) noexcept;

// Like msgTypeFromRaw, but an unknown byte throws ProtoError::badType(byte).
MsgType msgTypeFromWire(std::uint8_t raw);

// True for the end-to-end sealed types (mediaConfig through stats); false for
// the clear handshake types and ping.
constexpr bool isSealed(MsgType t) noexcept {
    switch (t) {
        case MsgType::hello:
        case MsgType::session:
        case MsgType::peer:
        case MsgType::ping:
            return false;
        default:
            return true;
    }
}

// The case name ("mediaConfig"), as journal lines quote it.
std::string_view toString(MsgType t) noexcept;

inline std::ostream& operator<<(std::ostream& os, MsgType t) { return os << toString(t); }

}  // namespace aidra
