#pragma once
// X11 key events as the key mapping reads them. The toolkit hands over the physical key
// (XKB keycode = evdev code + 8, never the layout's character: on an AZERTY keyboard the
// key that types "a" is still "KeyQ"), whether it was pressed or released, and whether
// it is an automatic repeat. The source names the key through the shared key table and
// builds the modifier flags from the modifier keys it has seen held, left and right apart,
// which the toolkit's own modifier state cannot tell.
//
//   aidra::LinuxKeyboardSource source;
//   if (auto e = source.press(event->nativeScanCode(), event->isAutoRepeat())) forward(*e);
//   ...
//   source.reset();  // the window lost the keyboard: X11 sends no releases to it
//
// One per view; not thread-safe.
#include <cstdint>
#include <optional>

#include "console/session/PlatformKeyEvent.hpp"

namespace aidra {

class LinuxKeyboardSource {
public:
    static constexpr std::uint32_t xkbKeycodeOffset = 8;

    // A key outside the shared table, or scan code 0 (a synthetic event), gives none.
    // A modifier key gives a flag change with the flags after it; its repeats give none.
    // Caps Lock gives one flag change per press (each press toggles it on the host too);
    // its releases and repeats give none. Other keys repeat as further key downs.
    std::optional<PlatformKeyEvent> press(std::uint32_t scanCode, bool autoRepeat);
    // A release that X11 made up for an automatic repeat gives none.
    std::optional<PlatformKeyEvent> release(std::uint32_t scanCode, bool autoRepeat);

    // Forgets the held modifier keys.
    void reset() { held_ = 0; }
    // Device bits of the held modifier keys and the generic flag of each pair with one held.
    std::uint64_t flags() const;

private:
    std::optional<PlatformKeyEvent> event(std::uint32_t scanCode, bool down, bool autoRepeat);

    std::uint64_t held_ = 0;  // device masks of the modifier keys held down
};

}  // namespace aidra
