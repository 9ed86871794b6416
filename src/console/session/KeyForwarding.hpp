#pragma once
// What one keyboard event of the live image becomes for the host: key events, a paste of
// this computer's clipboard, or nothing.
//
// The paste shortcut is the physical V key with the command modifier ("KeyV" + command,
// whatever else is held): on Linux the Super key, since the wire's command is the host's
// Command key and Control must reach the host as Control.
#include <vector>

#include "console/session/PlatformKeyEvent.hpp"
#include "core/session/KeyEvent.hpp"

namespace aidra::KeyForwarding {

struct Outcome {
    std::vector<KeyEvent> keys;  // in sending order
    bool paste = false;          // hand the clipboard over and paste it

    friend bool operator==(const Outcome&, const Outcome&) = default;
};

// - A key down or up of a named key: that key with the event's modifiers; the paste
//   shortcut instead gives a paste on its first down and nothing on its repeats and up.
// - A Caps Lock flag change: a complete press and release of "CapsLock".
// - A flag change of one of the eight modifier keys: its press or release.
// - Anything else (an unnamed key, the Function key): nothing.
Outcome forward(const PlatformKeyEvent& event);

}  // namespace aidra::KeyForwarding
