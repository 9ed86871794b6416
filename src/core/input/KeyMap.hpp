#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/session/KeyEvent.hpp"

namespace aidra {

// The one table of key names in the system: the W3C UI Events `code` names that travel on
// the wire, each with the macOS virtual key code of its physical key and the Linux evdev
// code of the same key (X11 keycode = evdev + 8). The host posts keys through it and the
// console names the keys it reads through it, so both ends agree by this table alone.
namespace KeyMap {

struct Row {
    std::string_view name;
    std::uint16_t macCode;
    std::uint16_t evdevCode;
};

// The 118 rows in their fixed order.
std::span<const Row> rows();

// Name -> macOS virtual key code, built once on first use.
const std::map<std::string, std::uint16_t, std::less<>>& codes();
// Exact match: "keya" is not "KeyA".
std::optional<std::uint16_t> code(std::string_view name);
// macOS modifier flags: shift 0x20000, control 0x40000, option 0x80000, command 0x100000.
std::uint64_t flags(KeyEvent::Modifiers mods);

inline constexpr std::uint64_t shiftFlag = 0x20000;
inline constexpr std::uint64_t controlFlag = 0x40000;
inline constexpr std::uint64_t optionFlag = 0x80000;
inline constexpr std::uint64_t commandFlag = 0x100000;

// Both directions of the evdev column (each evdev code names exactly one key).
std::optional<std::uint16_t> evdevCode(std::string_view name);
std::optional<std::string_view> name(std::uint16_t evdevCode);

// The name for a macOS virtual key code. Two codes carry two names; the choice is fixed:
// 114 -> "Insert" (not "Help"), 71 -> "NumLock" (not "NumpadClear").
std::optional<std::string_view> preferredName(std::uint16_t macCode);

}  // namespace KeyMap

}  // namespace aidra
