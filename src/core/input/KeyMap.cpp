#include "core/input/KeyMap.hpp"

#include <array>
#include <unordered_map>

namespace aidra::KeyMap {

namespace {

// evdev numbers from linux/input-event-codes.h.
constexpr std::array<Row, 118> kRows{{
    {"KeyA", 0, 30},         {"KeyS", 1, 31},           {"KeyD", 2, 32},           {"KeyF", 3, 33},
    {"KeyH", 4, 35},         {"KeyG", 5, 34},           {"KeyZ", 6, 44},           {"KeyX", 7, 45},
    {"KeyC", 8, 46},         {"KeyV", 9, 47},           {"KeyB", 11, 48},          {"KeyQ", 12, 16},
    {"KeyW", 13, 17},        {"KeyE", 14, 18},          {"KeyR", 15, 19},          {"KeyY", 16, 21},
    {"KeyT", 17, 20},        {"KeyO", 31, 24},          {"KeyU", 32, 22},          {"KeyI", 34, 23},
    {"KeyP", 35, 25},        {"KeyL", 37, 38},          {"KeyJ", 38, 36},          {"KeyK", 40, 37},
    {"KeyN", 45, 49},        {"KeyM", 46, 50},          {"Digit1", 18, 2},         {"Digit2", 19, 3},
    {"Digit3", 20, 4},       {"Digit4", 21, 5},         {"Digit6", 22, 7},         {"Digit5", 23, 6},
    {"Digit9", 25, 10},      {"Digit7", 26, 8},         {"Digit8", 28, 9},         {"Digit0", 29, 11},
    {"Equal", 24, 13},       {"Minus", 27, 12},         {"BracketRight", 30, 27},  {"BracketLeft", 33, 26},
    {"Quote", 39, 40},       {"Semicolon", 41, 39},     {"Backslash", 42, 43},     {"Comma", 43, 51},
    {"Slash", 44, 53},       {"Period", 47, 52},        {"Backquote", 50, 41},     {"IntlBackslash", 10, 86},
    {"IntlRo", 94, 89},      {"IntlYen", 93, 124},      {"Enter", 36, 28},         {"Tab", 48, 15},
    {"Space", 49, 57},       {"Backspace", 51, 14},     {"Escape", 53, 1},         {"Delete", 117, 111},
    {"Insert", 114, 110},    {"Help", 114, 138},        {"Home", 115, 102},        {"End", 119, 107},
    {"PageUp", 116, 104},    {"PageDown", 121, 109},    {"ArrowLeft", 123, 105},   {"ArrowRight", 124, 106},
    {"ArrowDown", 125, 108}, {"ArrowUp", 126, 103},     {"ShiftLeft", 56, 42},     {"ShiftRight", 60, 54},
    {"ControlLeft", 59, 29}, {"ControlRight", 62, 97},  {"AltLeft", 58, 56},       {"AltRight", 61, 100},
    {"MetaLeft", 55, 125},   {"MetaRight", 54, 126},    {"CapsLock", 57, 58},      {"Fn", 63, 464},
    {"F1", 122, 59},         {"F2", 120, 60},           {"F3", 99, 61},            {"F4", 118, 62},
    {"F5", 96, 63},          {"F6", 97, 64},            {"F7", 98, 65},            {"F8", 100, 66},
    {"F9", 101, 67},         {"F10", 109, 68},          {"F11", 103, 87},          {"F12", 111, 88},
    {"F13", 105, 183},       {"F14", 107, 184},         {"F15", 113, 185},         {"F16", 106, 186},
    {"F17", 64, 187},        {"F18", 79, 188},          {"F19", 80, 189},          {"F20", 90, 190},
    {"Numpad0", 82, 82},     {"Numpad1", 83, 79},       {"Numpad2", 84, 80},       {"Numpad3", 85, 81},
    {"Numpad4", 86, 75},     {"Numpad5", 87, 76},       {"Numpad6", 88, 77},       {"Numpad7", 89, 71},
    {"Numpad8", 91, 72},     {"Numpad9", 92, 73},       {"NumpadDecimal", 65, 83}, {"NumpadMultiply", 67, 55},
    {"NumpadAdd", 69, 78},   {"NumpadClear", 71, 355},  {"NumLock", 71, 69},       {"NumpadDivide", 75, 98},
    {"NumpadEnter", 76, 96}, {"NumpadSubtract", 78, 74}, {"NumpadEqual", 81, 117},  {"AudioVolumeUp", 72, 115},
    {"AudioVolumeDown", 73, 114}, {"AudioVolumeMute", 74, 113},
}};

struct Indexes {
    std::map<std::string, std::uint16_t, std::less<>> macByName;
    std::unordered_map<std::string_view, std::uint16_t> evdevByName;
    std::unordered_map<std::uint16_t, std::string_view> nameByEvdev;
    std::unordered_map<std::uint16_t, std::string_view> nameByMac;

    Indexes() {
        for (const Row& r : kRows) {
            macByName.emplace(std::string(r.name), r.macCode);
            evdevByName.emplace(r.name, r.evdevCode);
            nameByEvdev.emplace(r.evdevCode, r.name);
            nameByMac.emplace(r.macCode, r.name);  // the first row of a shared code wins...
        }
        nameByMac[114] = "Insert";  // ...except for the two fixed choices
        nameByMac[71] = "NumLock";
    }
};

const Indexes& indexes() {
    static const Indexes built;  // thread-safe, built on first use
    return built;
}

}  // namespace

std::span<const Row> rows() { return kRows; }

const std::map<std::string, std::uint16_t, std::less<>>& codes() { return indexes().macByName; }

std::optional<std::uint16_t> code(std::string_view name) {
    const auto& m = indexes().macByName;
    if (auto it = m.find(name); it != m.end()) return it->second;
    return std::nullopt;
}

std::uint64_t flags(KeyEvent::Modifiers mods) {
    std::uint64_t f = 0;
    if (mods.contains(KeyEvent::shift)) f |= shiftFlag;
    if (mods.contains(KeyEvent::control)) f |= controlFlag;
    if (mods.contains(KeyEvent::option)) f |= optionFlag;
    if (mods.contains(KeyEvent::command)) f |= commandFlag;
    return f;
}

std::optional<std::uint16_t> evdevCode(std::string_view name) {
    const auto& m = indexes().evdevByName;
    if (auto it = m.find(name); it != m.end()) return it->second;
    return std::nullopt;
}

std::optional<std::string_view> name(std::uint16_t evdev) {
    const auto& m = indexes().nameByEvdev;
    if (auto it = m.find(evdev); it != m.end()) return it->second;
    return std::nullopt;
}

std::optional<std::string_view> preferredName(std::uint16_t macCode) {
    const auto& m = indexes().nameByMac;
    if (auto it = m.find(macCode); it != m.end()) return it->second;
    return std::nullopt;
}

}  // namespace aidra::KeyMap
