/*
 * Checks the static key table that ties each key name to a mac code and an evdev code. It covers
 * the table sizes, sample codes in both columns, the reverse lookups from a code to a name, and
 * the conversion of a modifier set to event flag bits. Every lookup is a static function over the
 * one shared table, so the tests need no setup and can run in any order.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/input/KeyMap.hpp"

namespace aidra {
namespace {

// There are 118 rows but only 116 distinct mac codes, because two pairs of names share a code:
// Insert and Help both map to 114, and NumpadClear and NumLock both map to 71. The evdev column
// has no such sharing, so its set keeps all 118.
TEST(KeyMapTest, TheSharedTableHas118NamesAnd116Codes) {
    EXPECT_EQ(KeyMap::rows().size(), 118u);
    EXPECT_EQ(KeyMap::codes().size(), 118u);
    std::set<std::uint16_t> macCodes, evdevCodes;
    for (const auto& r : KeyMap::rows()) {
        macCodes.insert(r.macCode);
        evdevCodes.insert(r.evdevCode);
    }
    EXPECT_EQ(macCodes.size(), 116u);
    EXPECT_EQ(evdevCodes.size(), 118u) << "each evdev code names one key";
}

TEST(KeyMapTest, MacCodesOfReferenceKeys) {
    const std::pair<const char*, std::uint16_t> cases[] = {
        {"KeyA", 0},       {"KeyS", 1},       {"KeyQ", 12},          {"Digit1", 18},        {"Digit0", 29},
        {"ArrowLeft", 123}, {"ArrowUp", 126},  {"Escape", 53},        {"Tab", 48},           {"Space", 49},
        {"Numpad0", 82},   {"Numpad9", 92},   {"ShiftLeft", 56},     {"ShiftRight", 60},    {"ControlLeft", 59},
        {"ControlRight", 62}, {"AltLeft", 58}, {"AltRight", 61},     {"MetaLeft", 55},      {"MetaRight", 54},
        {"CapsLock", 57},  {"Fn", 63},        {"Enter", 36},         {"Backspace", 51},     {"Delete", 117},
        {"Insert", 114},   {"Help", 114},     {"Backquote", 50},     {"IntlBackslash", 10}, {"IntlRo", 94},
        {"IntlYen", 93},   {"NumpadClear", 71}, {"NumLock", 71},     {"NumpadEnter", 76},   {"NumpadAdd", 69},
        {"NumpadSubtract", 78}, {"NumpadMultiply", 67}, {"NumpadDivide", 75}, {"NumpadDecimal", 65},
        {"NumpadEqual", 81}, {"AudioVolumeUp", 72}, {"AudioVolumeDown", 73}, {"AudioVolumeMute", 74},
        {"F1", 122},       {"F12", 111},      {"F13", 105},          {"F17", 64},           {"F20", 90},
    };
    for (const auto& [name, code] : cases) EXPECT_EQ(KeyMap::code(name), code) << name;
    // A failed lookup returns an empty result instead of a code. So both a name in the wrong case
    // and the empty name test false.
    EXPECT_FALSE(KeyMap::code("keya")) << "lookup is exact";
    EXPECT_FALSE(KeyMap::code(""));
}

TEST(KeyMapTest, EvdevColumnGoesBothWaysOverTheSharedNames) {
    // Every row of the Linux keyboard table is a name of the shared table, and back.
    for (const auto& r : KeyMap::rows()) {
        // Each name maps to its evdev code, and that code maps back to the same name. This only
        // holds because no two rows share an evdev code.
        EXPECT_TRUE(KeyMap::codes().contains(r.name)) << r.name;
        EXPECT_EQ(KeyMap::evdevCode(r.name), r.evdevCode) << r.name;
        EXPECT_EQ(KeyMap::name(r.evdevCode), r.name) << r.evdevCode;
    }
    // linux/input-event-codes.h: KEY_A 30, KEY_LEFTSHIFT 42, KEY_LEFTMETA 125, KEY_INSERT 110,
    // KEY_HELP 138, KEY_NUMLOCK 69, KEY_CLEAR 355, KEY_102ND 86, KEY_FN 464.
    const std::pair<const char*, std::uint16_t> cases[] = {{"KeyA", 30},    {"ShiftLeft", 42},    {"MetaLeft", 125},
                                                           {"Insert", 110}, {"Help", 138},        {"NumLock", 69},
                                                           {"NumpadClear", 355}, {"IntlBackslash", 86}, {"Fn", 464}};
    for (const auto& [name, evdev] : cases) EXPECT_EQ(KeyMap::evdevCode(name), evdev) << name;
    EXPECT_FALSE(KeyMap::name(99));  // KEY_SYSRQ is not shared
}

TEST(KeyMapTest, PreferredNamesForSharedCodesAndFlags) {
    // preferredName looks up by mac code. Where two names share a code it picks Insert over Help
    // and NumLock over NumpadClear. The value 110 is Insert's evdev code, but no row has it as a
    // mac code, so the lookup finds nothing.
    EXPECT_EQ(KeyMap::preferredName(114), "Insert");
    EXPECT_EQ(KeyMap::preferredName(71), "NumLock");
    EXPECT_EQ(KeyMap::preferredName(0), "KeyA");
    EXPECT_FALSE(KeyMap::preferredName(110));

    // Shift plus command gives 0x120000. The bits outside 0xF0 give the whole 0x1E0000 mask, since
    // 0xFF yields it, while 0xF0 alone yields 0.
    EXPECT_EQ(KeyMap::flags(KeyEvent::Modifiers{KeyEvent::shift, KeyEvent::command}), 0x120000u);
    EXPECT_EQ(KeyMap::flags(KeyEvent::Modifiers(0xFF)), 0x1E0000u);
    EXPECT_EQ(KeyMap::flags(KeyEvent::Modifiers(0xF0)), 0u);
}

}  // namespace
}  // namespace aidra
