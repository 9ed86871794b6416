#pragma once
#include <cstdint>
#include <string>

#include "core/proto/Bytes.hpp"
#include "core/session/OptionSet.hpp"

namespace aidra {

// One key event from the console: down(1) modifiers(1) then the key's UI Events
// code name in UTF-8, without length or terminator (may be empty).
struct KeyEvent {
    struct ModifiersTag {};
    using Modifiers = OptionSet<ModifiersTag>;
    static constexpr Modifiers shift{1};
    static constexpr Modifiers control{2};
    static constexpr Modifiers option{4};
    static constexpr Modifiers command{8};

    bool down = false;
    Modifiers mods;
    std::string code;

    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;

    Bytes encoded() const;
    // Throws ProtoError::shortFrame below 2 bytes. Any non-zero down byte is a press;
    // invalid UTF-8 in the code is read as U+FFFD, never refused.
    static KeyEvent decode(ByteView payload);
};

}  // namespace aidra
