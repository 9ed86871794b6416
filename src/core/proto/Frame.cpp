/*
 * Lays out the eight-byte frame header: type, flags, two zero reserved bytes and the big-endian
 * payload length, after checking that length against maxPayload. encode prepends that header to
 * the payload. decodeView checks a received message and points into it, and decode copies that
 * view's payload.
 */
#include "core/proto/Frame.hpp"

#include "core/proto/BE.hpp"
#include "core/proto/ProtoError.hpp"

namespace aidra {

Frame::Header Frame::header(MsgType msgType, std::uint8_t flags, std::size_t payloadLength) {
    if (payloadLength > maxPayload) throw ProtoError::tooLarge(payloadLength);
    const auto len = BE::u32(static_cast<std::uint32_t>(payloadLength));
    return {rawValue(msgType), flags, 0, 0, len[0], len[1], len[2], len[3]};
}

Bytes Frame::encode(MsgType msgType, std::uint8_t flags, ByteView payload) {
    const Header h = header(msgType, flags, payload.size());
    Bytes out;
    out.reserve(headerLength + payload.size());
    out.assign(h.begin(), h.end());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Frame::View Frame::decodeView(ByteView message) {
    if (message.size() < headerLength) throw ProtoError::shortFrame();
    const MsgType type = msgTypeFromWire(message[0]);
    const std::uint8_t flags = message[1];
    const std::uint32_t announced = BE::readU32(message, 4);
    if (announced > maxPayload) throw ProtoError::tooLarge(announced);
    // The subtraction cannot wrap after the short-frame check. A message of 8+10 bytes announcing
    // 12 fails here.
    if (message.size() - headerLength != announced) throw ProtoError::lengthMismatch();
    return View{type, flags, message.subspan(headerLength)};
}

Frame Frame::decode(ByteView message) {
    const View v = decodeView(message);
    return Frame{v.msgType, v.flags, Bytes(v.payload.begin(), v.payload.end())};
}

}  // namespace aidra
