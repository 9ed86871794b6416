#pragma once
// The console's keyboard events in the vocabulary of the wire: a key code becomes the
// key's name from the one shared key table (core/input/KeyMap), the modifier flags become
// the four modifier bits, and a modifier-change event of one of the eight modifier keys
// becomes a press or a release.
//
// Key codes and flags are those of the console platform the table was drawn for (macOS
// virtual key codes, device-dependent and device-independent modifier flags); on Linux
// LinuxKeyboardSource turns X11 key events into them, so the wire names stay the same.
//
//   auto name = aidra::KeyboardMapping::code(event.keyCode);       // "KeyA", or none
//   auto mods = aidra::KeyboardMapping::modifiers(event.flags);
//   auto down = aidra::KeyboardMapping::isModifierDown(event.keyCode, event.flags);
//
// Pure functions, any thread.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/input/KeyMap.hpp"
#include "core/session/KeyEvent.hpp"

namespace aidra::KeyboardMapping {

// Device-independent modifier flags.
inline constexpr std::uint64_t shiftFlag = KeyMap::shiftFlag;
inline constexpr std::uint64_t controlFlag = KeyMap::controlFlag;
inline constexpr std::uint64_t optionFlag = KeyMap::optionFlag;
inline constexpr std::uint64_t commandFlag = KeyMap::commandFlag;
inline constexpr std::uint64_t capsLockFlag = 0x10000;   // ignored by modifiers()
inline constexpr std::uint64_t functionFlag = 0x800000;  // ignored by modifiers()
// The left and right bits of the eight modifier keys together.
inline constexpr std::uint64_t deviceMasks = 0x207F;

inline constexpr std::uint16_t capsLockCode = 57;
inline constexpr std::uint16_t functionCode = 63;

// One of the eight modifier keys.
struct ModifierKey {
    std::string_view name;  // its name in the shared table
    std::uint16_t code;
    std::uint64_t deviceMask;
    std::uint64_t genericFlag;
};

// ShiftLeft, ShiftRight, ControlLeft, ControlRight, AltLeft, AltRight, MetaLeft, MetaRight.
std::span<const ModifierKey> modifierKeys();
const ModifierKey* modifierKey(std::uint16_t code);

// The key's name; 114 gives "Insert" and 71 "NumLock", the two codes that carry two names.
std::optional<std::string_view> code(std::uint16_t keyCode);

// Shift 1, control 2, option 4, command 8 from the device-independent flags; every other
// flag (Caps Lock and Function included) is ignored.
KeyEvent::Modifiers modifiers(std::uint64_t flags);

// For one of the eight modifier keys: whether it is down after the event. With any
// device-dependent bit in the flags the two keys of a pair are told apart; without, the
// pair's generic flag decides. None for every other key (Caps Lock and Function included).
std::optional<bool> isModifierDown(std::uint16_t keyCode, std::uint64_t flags);

}  // namespace aidra::KeyboardMapping
