#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "core/proto/Bytes.hpp"
#include "core/proto/MsgType.hpp"

namespace aidra {

// One wire message: type(1) flags(1) reserved(2, zero) length(4, big-endian) payload.
// One frame fills exactly one binary WebSocket message.
struct Frame {
    static constexpr std::size_t headerLength = 8;
    // Largest payload, clear or sealed (for a sealed frame: plaintext + 24).
    static constexpr std::size_t maxPayload = 4'194'304;

    using Header = std::array<std::uint8_t, headerLength>;

    MsgType msgType = MsgType::ping;
    // Only ping gives the flags a meaning (bit 0: pong); a decoded frame keeps what was received.
    std::uint8_t flags = 0;
    // Not limited at construction; only 0 to maxPayload bytes can be encoded.
    Bytes payload;

    friend bool operator==(const Frame&, const Frame&) = default;

    // The header of the wire form, also the associated data of sealed frames.
    // Throws ProtoError::tooLarge(length) above maxPayload.
    static Header header(MsgType msgType, std::uint8_t flags, std::size_t payloadLength);
    Header header() const { return header(msgType, flags, payload.size()); }

    // Header then payload. Throws ProtoError::tooLarge.
    Bytes encoded() const { return encode(msgType, flags, payload); }
    // The wire form of a frame from its parts, in one buffer.
    static Bytes encode(MsgType msgType, std::uint8_t flags, ByteView payload);

    // A received frame read in place: the payload is a view into the message it came in.
    struct View {
        MsgType msgType = MsgType::ping;
        std::uint8_t flags = 0;
        ByteView payload;

        Header header() const { return Frame::header(msgType, flags, payload.size()); }
    };

    // Validates one received message in this order: shortFrame, badType, tooLarge,
    // lengthMismatch. The reserved bytes are not looked at; the payload is copied.
    static Frame decode(ByteView message);
    // The same checks, without copying: the view lives as long as the message.
    static View decodeView(ByteView message);
};

}  // namespace aidra
