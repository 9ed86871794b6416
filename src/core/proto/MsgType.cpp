/*
 * Converts between wire type bytes and MsgType, and names each case for journals.
 */
#include "core/proto/MsgType.hpp"

#include "core/proto/ProtoError.hpp"

namespace aidra {

std::optional<MsgType> msgTypeFromRaw(std::uint8_t raw) noexcept {
    // A linear search over all sixteen cases, since the raw values are not contiguous; 0x12
    // matches none of them.
    for (MsgType t : allMsgTypes)
        if (rawValue(t) == raw) return t;
    return std::nullopt;
}

MsgType msgTypeFromWire(std::uint8_t raw) {
    if (auto t = msgTypeFromRaw(raw)) return *t;
    // The unknown byte travels in the error, so the description shows it in hex.
    throw ProtoError::badType(raw);
}

std::string_view toString(MsgType t) noexcept {
    switch (t) {
        case MsgType::hello: return "hello";
        case MsgType::session: return "session";
        case MsgType::peer: return "peer";
        case MsgType::mediaConfig: return "mediaConfig";
        case MsgType::video: return "video";
        case MsgType::pointer: return "pointer";
        case MsgType::key: return "key";
        case MsgType::clipboard: return "clipboard";
        case MsgType::hostIdentity: return "hostIdentity";
        case MsgType::clipboardAck: return "clipboardAck";
        case MsgType::collaboration: return "collaboration";
        case MsgType::reqKeyframe: return "reqKeyframe";
        case MsgType::setDisplay: return "setDisplay";
        case MsgType::setQuality: return "setQuality";
        case MsgType::stats: return "stats";
        case MsgType::ping: return "ping";
    }
    // Reached only for a value outside the enumeration's cases, such as one cast from an unchecked
    // byte.
    return "unknown";
}

}  // namespace aidra
