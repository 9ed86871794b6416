/*
 * Converts a pointer event to and from its fixed 10-byte big-endian frame. Action maps the four
 * known bytes to kinds and keeps any other byte in unknownByte. A decode followed by encoded()
 * therefore writes the same action byte back.
 */
#include "core/session/PointerEvent.hpp"

#include "core/proto/BE.hpp"
#include "core/proto/ProtoError.hpp"

namespace aidra {

PointerEvent::Action PointerEvent::Action::fromByte(std::uint8_t byte) {
    switch (byte) {
        case 0: return move();
        case 1: return down();
        case 2: return up();
        case 3: return scroll();
        default: return {Kind::unknown, byte};
    }
}

std::uint8_t PointerEvent::Action::byte() const {
    switch (kind) {
        case Kind::move: return 0;
        case Kind::down: return 1;
        case Kind::up: return 2;
        case Kind::scroll: return 3;
        case Kind::unknown: break;
    }
    // Reached only for Kind::unknown, and returns the byte that fromByte kept.
    return unknownByte;
}

Bytes PointerEvent::encoded() const {
    Bytes out;
    out.reserve(wireLength);
    BE::append(out, BE::u16(x));
    BE::append(out, BE::u16(y));
    out.push_back(buttons.rawValue);
    out.push_back(action.byte());
    // The signed scroll values go out in two's-complement form: -1 becomes 0xFFFF, and decode
    // casts it back to -1.
    BE::append(out, BE::u16(static_cast<std::uint16_t>(scrollX)));
    BE::append(out, BE::u16(static_cast<std::uint16_t>(scrollY)));
    return out;
}

PointerEvent PointerEvent::decode(ByteView payload) {
    if (payload.size() != wireLength) throw ProtoError::lengthMismatch();
    PointerEvent e;
    e.x = BE::readU16(payload, 0);
    e.y = BE::readU16(payload, 2);
    e.buttons = Buttons(payload[4]);
    e.action = Action::fromByte(payload[5]);
    e.scrollX = static_cast<std::int16_t>(BE::readU16(payload, 6));
    e.scrollY = static_cast<std::int16_t>(BE::readU16(payload, 8));
    return e;
}

}  // namespace aidra
