#pragma once
#include <cstdint>

namespace aidra {

// One keyboard event as the key mapping reads it (KeyboardMapping): a key code, the
// modifier flags as they stand after the event, and its kind. A modifier key, Caps Lock and
// the Function key arrive as flag changes, every other key as a press or a release.
struct PlatformKeyEvent {
    enum class Kind : std::uint8_t { keyDown, keyUp, flagsChanged };

    Kind kind = Kind::keyDown;
    std::uint16_t keyCode = 0;
    std::uint64_t flags = 0;
    bool isRepeat = false;  // an automatic repeat of a held key (key downs only)

    friend bool operator==(const PlatformKeyEvent&, const PlatformKeyEvent&) = default;
};

}  // namespace aidra
