/*
 * Serves the header's lookups from one table of the eight modifier keys, built on first use. Each
 * row's name, device bit and generic flag are fixed here, and its key code is looked up in the
 * shared key table by that name. modifierKey scans the table in order, and isModifierDown tests
 * the bit of the row it finds.
 */
#include "console/session/KeyboardMapping.hpp"

#include <array>

#include "core/input/KeyMap.hpp"

namespace aidra::KeyboardMapping {

namespace {

struct ModifierRow {
    std::string_view name;
    std::uint64_t deviceMask;
    std::uint64_t genericFlag;
};

constexpr std::array<ModifierRow, 8> kModifierRows{{
    {"ShiftLeft", 0x2, shiftFlag},
    {"ShiftRight", 0x4, shiftFlag},
    {"ControlLeft", 0x1, controlFlag},
    {"ControlRight", 0x2000, controlFlag},
    {"AltLeft", 0x20, optionFlag},
    {"AltRight", 0x40, optionFlag},
    {"MetaLeft", 0x8, commandFlag},
    {"MetaRight", 0x10, commandFlag},
}};

// The codes come from the shared table, so this table holds no code of its own.
const std::array<ModifierKey, 8>& table() {
    // A function-local static, so it is built once even when first calls race. value() throws if
    // the shared table has no code for one of the eight names.
    static const std::array<ModifierKey, 8> built = [] {
        std::array<ModifierKey, 8> keys{};
        for (std::size_t i = 0; i < kModifierRows.size(); ++i) {
            const auto& row = kModifierRows[i];
            keys[i] = {row.name, KeyMap::code(row.name).value(), row.deviceMask, row.genericFlag};
        }
        return keys;
    }();
    return built;
}

}  // namespace

std::span<const ModifierKey> modifierKeys() { return table(); }

const ModifierKey* modifierKey(std::uint16_t keyCode) {
    for (const auto& key : table())
        if (key.code == keyCode) return &key;
    return nullptr;
}

std::optional<std::string_view> code(std::uint16_t keyCode) { return KeyMap::preferredName(keyCode); }

KeyEvent::Modifiers modifiers(std::uint64_t flags) {
    KeyEvent::Modifiers mods;
    if (flags & shiftFlag) mods.insert(KeyEvent::shift);
    if (flags & controlFlag) mods.insert(KeyEvent::control);
    if (flags & optionFlag) mods.insert(KeyEvent::option);
    if (flags & commandFlag) mods.insert(KeyEvent::command);
    return mods;
}

std::optional<bool> isModifierDown(std::uint16_t keyCode, std::uint64_t flags) {
    const ModifierKey* key = modifierKey(keyCode);
    if (!key) return std::nullopt;
    // Any device bit means left and right are told apart, so only this key's own bit counts: flags
    // of 0x4 report ShiftLeft (0x2) as up.
    if (flags & deviceMasks) return (flags & key->deviceMask) != 0;
    return (flags & key->genericFlag) != 0;
}

}  // namespace aidra::KeyboardMapping
