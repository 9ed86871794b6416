/*
 * Encodes a key event as a 0-or-1 down byte, then the raw modifier byte, then the code's bytes as
 * they stand. decode takes every byte after the second as the code.
 */
#include "core/session/KeyEvent.hpp"

#include "core/proto/ProtoError.hpp"
#include "core/text/UnicodeText.hpp"

namespace aidra {

Bytes KeyEvent::encoded() const {
    Bytes out;
    out.reserve(2 + code.size());
    out.push_back(down ? 1 : 0);
    out.push_back(mods.rawValue);
    out.insert(out.end(), code.begin(), code.end());
    return out;
}

KeyEvent KeyEvent::decode(ByteView payload) {
    if (payload.size() < 2) throw ProtoError::shortFrame();
    return KeyEvent{payload[0] != 0, Modifiers(payload[1]), unicodeText::repairedUTF8(payload.subspan(2))};
}

}  // namespace aidra
