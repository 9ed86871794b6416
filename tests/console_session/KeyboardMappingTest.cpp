/*
 * Checks the key-code name table against the shared key map, and the eight modifier keys and their
 * device masks. It checks how generic and device flags give the modifier set and each modifier's
 * up or down state. It also checks that concurrent first calls see the same tables. Every name the
 * table gives must map back to its code through KeyMap.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "console/session/KeyboardMapping.hpp"
#include "core/input/KeyMap.hpp"

namespace aidra {
namespace {

using Mods = KeyEvent::Modifiers;

TEST(KeyboardMapping, CodesNameTheSharedTableWithTheTwoFixedChoices) {
    EXPECT_EQ(KeyboardMapping::code(114), "Insert");
    EXPECT_EQ(KeyboardMapping::code(71), "NumLock");
    EXPECT_EQ(KeyboardMapping::code(0), "KeyA");
    EXPECT_EQ(KeyboardMapping::code(57), "CapsLock");
    EXPECT_EQ(KeyboardMapping::code(63), "Fn");
    // Codes inside the range that the table leaves unnamed, and codes far past it, give no name.
    for (std::uint16_t unnamed : {52, 66, 68, 70, 77, 95, 102, 104, 108, 110, 112, 127, 200, 65535})
        EXPECT_FALSE(KeyboardMapping::code(unnamed)) << unnamed;

    // 116 codes carry a name; each names a key whose code it is.
    std::set<std::uint16_t> named;
    // The counter is 32-bit so the loop can end after 0xFFFF; a 16-bit counter would wrap to 0 and
    // never stop.
    for (std::uint32_t c = 0; c <= 0xFFFF; ++c)
        if (auto name = KeyboardMapping::code(static_cast<std::uint16_t>(c))) {
            named.insert(static_cast<std::uint16_t>(c));
            EXPECT_EQ(KeyMap::code(*name), c) << *name;
        }
    EXPECT_EQ(named.size(), 116u);
}

TEST(KeyboardMapping, ModifierKeysAreTheEightOfTheSharedTable) {
    const std::vector<std::pair<std::string_view, std::uint16_t>> expected{
        {"ShiftLeft", 56}, {"ShiftRight", 60}, {"ControlLeft", 59}, {"ControlRight", 62},
        {"AltLeft", 58},   {"AltRight", 61},   {"MetaLeft", 55},    {"MetaRight", 54}};
    std::vector<std::pair<std::string_view, std::uint16_t>> actual;
    // The OR of the eight device masks must equal deviceMasks, so no key's mask can be missing
    // from the constant.
    std::uint64_t masks = 0;
    for (const auto& key : KeyboardMapping::modifierKeys()) {
        actual.emplace_back(key.name, key.code);
        masks |= key.deviceMask;
        EXPECT_EQ(KeyboardMapping::code(key.code), key.name);
    }
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(masks, KeyboardMapping::deviceMasks);
    // Caps Lock and Fn have names but are not among the eight modifier keys.
    EXPECT_EQ(KeyboardMapping::modifierKey(57), nullptr);
    EXPECT_EQ(KeyboardMapping::modifierKey(63), nullptr);
}

TEST(KeyboardMapping, ModifiersReadOnlyTheFourGenericFlags) {
    // Only four generic flags map to Modifiers bits. 0x20000 with 0x100000 gives 9, 0x40000 with
    // 0x80000 gives 6, and all four give 15, whatever the Caps Lock, Function or device bits.
    const std::pair<std::uint64_t, std::uint8_t> cases[] = {
        {0x20000 | 0x100000, 9},
        {0x10000, 0},                  // Caps Lock alone
        {0x800000, 0},                 // Function alone
        {0x40000 | 0x80000, 6},
        {0x20000 | 0x40000 | 0x80000 | 0x100000 | 0x10000 | 0x207F, 15},
        {0x207F, 0},                   // device bits alone mean nothing here
        {0, 0},
    };
    for (const auto& [flags, mods] : cases) EXPECT_EQ(KeyboardMapping::modifiers(flags), Mods(mods)) << std::hex << flags;
}

TEST(KeyboardMapping, ModifierDownTellsLeftFromRightWhenTheFlagsCan) {
    struct Case {
        std::uint16_t code;
        std::uint64_t flags;
        std::optional<bool> down;
    };
    // A device bit of the pair decides the side, so left Shift is up when only 0x4 is set. With no
    // device bit, the generic flag alone decides, so right Shift with bare 0x20000 is down. Codes
    // outside the eight give nullopt.
    const Case cases[] = {
        {56, 0x20000 | 0x2, true},      // left Shift held
        {56, 0x20000 | 0x4, false},     // only the right one: the left went up
        {56, 0, false},
        {60, 0x20000, true},            // no device bit at all: the generic flag decides
        {60, 0x20000 | 0x2, false},
        {59, 0x40000 | 0x1, true},
        {62, 0x40000 | 0x2000, true},
        {62, 0x40000 | 0x1, false},
        {58, 0x80000 | 0x20, true},
        {61, 0x80000 | 0x40, true},
        {55, 0x100000 | 0x8, true},
        {54, 0x100000 | 0x8, false},
        {54, 0x100000 | 0x10, true},
        {57, 0x10000, std::nullopt},    // Caps Lock is not one of the eight
        {57, 0, std::nullopt},
        {63, 0x800000, std::nullopt},   // nor is the Function key
        {0, 0x20000 | 0x2, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeyboardMapping::isModifierDown(c.code, c.flags), c.down) << c.code << " " << std::hex << c.flags;
}

// Eight threads ask at once. Equal pointers, for the ModifierKey entry and for the name's
// characters, show that every thread read the same stored table.
TEST(KeyboardMapping, TablesAreBuiltOnceWhateverThreadAsksFirst) {
    std::vector<const KeyboardMapping::ModifierKey*> seen(8);
    std::vector<const char*> names(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] {
            seen[i] = KeyboardMapping::modifierKey(54);
            names[i] = KeyboardMapping::code(114)->data();
        });
    for (auto& t : threads) t.join();
    for (std::size_t i = 1; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i], seen[0]);
        EXPECT_EQ(names[i], names[0]);
    }
    EXPECT_EQ(seen[0]->name, "MetaRight");
}

}  // namespace
}  // namespace aidra
