/*
 * Drives LinuxKeyboardSource with X11 keycodes, passes each event it yields through
 * KeyForwarding::forward, and records the result as text lines: one per forwarded key through
 * testing::describe, plus "paste" when the outcome asks for one. The Keyboard helper chains real
 * presses, auto-repeat presses, real releases and the made-up releases X11 inserts between
 * repeats. take() drains what has been recorded, so each expectation sees only the events since
 * the previous take. The tests cover every key of the table, unknown codes, left and right
 * modifiers, Super+V paste against Ctrl+V, CapsLock, repeats, and reset of held modifiers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/session/KeyForwarding.hpp"
#include "console/session/KeyboardMapping.hpp"
#include "console/session/LinuxKeyboardSource.hpp"
#include "support/RecordingSessionInput.hpp"

namespace aidra {
namespace {

// X11 keycodes of some keys (evdev + 8).
constexpr std::uint32_t kA = 38, kV = 55, kR = 27, kShiftL = 50, kShiftR = 62, kCtrlL = 37, kAltGr = 108,
                        kSuperL = 133, kCapsLock = 66, kFn = 472;

// Feeds X11 key events through the source and the forwarding, as the live image does.
struct Keyboard {
    // The source keeps the held-modifier state between calls, so a scenario that needs a clean
    // start needs a new Keyboard.
    LinuxKeyboardSource source;
    std::vector<std::string> lines;

    // An empty optional means the source yielded no event for that edge, so nothing is forwarded
    // or recorded.
    void feed(std::optional<PlatformKeyEvent> event) {
        if (!event) return;
        const auto outcome = KeyForwarding::forward(*event);
        // Each forwarded key gives one line such as "key down KeyA mods 0"; a paste is appended
        // after any keys of the same outcome.
        for (const auto& k : outcome.keys) lines.push_back(testing::describe(k));
        if (outcome.paste) lines.push_back("paste");
    }
    // The second argument false marks a genuine press. The comma operator runs feed first and then
    // yields *this, so calls chain as in press(kShiftL).tap(kA).
    Keyboard& press(std::uint32_t code) { return feed(source.press(code, false)), *this; }
    // True marks an auto-repeat press of a key that is already down.
    Keyboard& repeat(std::uint32_t code) { return feed(source.press(code, true)), *this; }
    Keyboard& release(std::uint32_t code) { return feed(source.release(code, false)), *this; }
    // The release X11 makes up before each repeat when detectable repeat is off.
    Keyboard& repeatRelease(std::uint32_t code) { return feed(source.release(code, true)), *this; }
    // A press followed by its release, with no repeat in between.
    Keyboard& tap(std::uint32_t code) { return press(code).release(code); }
    // std::exchange hands back the recorded lines and leaves the member empty for the next step.
    std::vector<std::string> take() { return std::exchange(lines, {}); }
};

using Lines = std::vector<std::string>;

// Each row pairs a KeyMap name with its evdev code; the X11 keycode is the evdev code plus 8. For
// example, KeyA 30 becomes 38, which is kA above, and Fn 464 becomes 472, which is kFn.
TEST(LinuxKeyboardSource, EveryKeyOfTheTableByItsX11Keycode) {
    // evdev codes from linux/input-event-codes.h.
    const std::pair<std::string_view, std::uint32_t> rows[] = {
    {"KeyA", 30}, {"KeyS", 31}, {"KeyD", 32}, {"KeyF", 33}, {"KeyH", 35}, {"KeyG", 34}, {"KeyZ", 44}, {"KeyX", 45},
    {"KeyC", 46}, {"KeyV", 47}, {"KeyB", 48}, {"KeyQ", 16}, {"KeyW", 17}, {"KeyE", 18}, {"KeyR", 19}, {"KeyY", 21},
    {"KeyT", 20}, {"KeyO", 24}, {"KeyU", 22}, {"KeyI", 23}, {"KeyP", 25}, {"KeyL", 38}, {"KeyJ", 36}, {"KeyK", 37},
    {"KeyN", 49}, {"KeyM", 50}, {"Digit1", 2}, {"Digit2", 3}, {"Digit3", 4}, {"Digit4", 5}, {"Digit5", 6},
    {"Digit6", 7}, {"Digit7", 8}, {"Digit8", 9}, {"Digit9", 10}, {"Digit0", 11}, {"Minus", 12}, {"Equal", 13},
    {"BracketLeft", 26}, {"BracketRight", 27}, {"Semicolon", 39}, {"Quote", 40}, {"Backquote", 41},
    {"Backslash", 43}, {"Comma", 51}, {"Period", 52}, {"Slash", 53}, {"IntlBackslash", 86}, {"IntlRo", 89},
    {"IntlYen", 124}, {"Escape", 1}, {"Backspace", 14}, {"Tab", 15}, {"Enter", 28}, {"Space", 57}, {"Insert", 110},
    {"Delete", 111}, {"Help", 138}, {"Home", 102}, {"End", 107}, {"PageUp", 104}, {"PageDown", 109},
    {"ArrowUp", 103}, {"ArrowLeft", 105}, {"ArrowRight", 106}, {"ArrowDown", 108}, {"ControlLeft", 29},
    {"ShiftLeft", 42}, {"AltLeft", 56}, {"MetaLeft", 125}, {"ControlRight", 97}, {"ShiftRight", 54},
    {"AltRight", 100}, {"MetaRight", 126}, {"CapsLock", 58}, {"Fn", 464}, {"F1", 59}, {"F2", 60}, {"F3", 61},
    {"F4", 62}, {"F5", 63}, {"F6", 64}, {"F7", 65}, {"F8", 66}, {"F9", 67}, {"F10", 68}, {"F11", 87}, {"F12", 88},
    {"F13", 183}, {"F14", 184}, {"F15", 185}, {"F16", 186}, {"F17", 187}, {"F18", 188}, {"F19", 189}, {"F20", 190},
    {"Numpad0", 82}, {"Numpad1", 79}, {"Numpad2", 80}, {"Numpad3", 81}, {"Numpad4", 75}, {"Numpad5", 76},
    {"Numpad6", 77}, {"Numpad7", 71}, {"Numpad8", 72}, {"Numpad9", 73}, {"NumpadDecimal", 83},
    {"NumpadMultiply", 55}, {"NumpadAdd", 78}, {"NumpadSubtract", 74}, {"NumpadDivide", 98}, {"NumpadEnter", 96},
    {"NumpadEqual", 117}, {"NumLock", 69}, {"NumpadClear", 355}, {"AudioVolumeMute", 113},
    {"AudioVolumeDown", 114}, {"AudioVolumeUp", 115},    };
    // Pins the table at 118 rows, so dropping a row fails here instead of silently testing fewer
    // keys.
    ASSERT_EQ(std::size(rows), 118u);
    for (const auto& [name, evdev] : rows) {
        const std::uint32_t keycode = evdev + 8;
        // A new Keyboard for each row, so a modifier from an earlier row cannot leak into the mods
        // of the next one.
        Keyboard keyboard;
        keyboard.tap(keycode);
        const auto sent = keyboard.take();
        // Two keys are reported under another name: Help goes out as Insert and NumpadClear as
        // NumLock. Every other row is reported under its own name.
        const std::string shown = name == "Help" ? "Insert" : name == "NumpadClear" ? "NumLock" : std::string(name);
        // value() turns a name that KeyMap does not know into a test failure instead of a silent
        // skip.
        const auto modifier = KeyboardMapping::modifierKey(KeyMap::code(name).value());
        // Fn is never forwarded, neither its down nor its up.
        if (name == "Fn") {
            EXPECT_TRUE(sent.empty()) << name;
        } else if (name == "CapsLock") {
            // CapsLock counts as a key and not as a held modifier: both edges carry mods 0.
            EXPECT_EQ(sent, (Lines{"key down CapsLock mods 0", "key up CapsLock mods 0"}));
        } else if (modifier) {
            // A modifier's own bit is set on its down line and already cleared on its up line.
            // ShiftLeft, for example, gives "mods 1" and then "mods 0".
            const auto bit = KeyboardMapping::modifiers(modifier->genericFlag).rawValue;
            EXPECT_EQ(sent, (Lines{"key down " + shown + " mods " + std::to_string(bit), "key up " + shown + " mods 0"}))
                << name;
        } else {
            EXPECT_EQ(sent, (Lines{"key down " + shown + " mods 0", "key up " + shown + " mods 0"})) << name;
        }
    }
}

// The codes are below the X11 offset of 8, evdev codes absent from the table once 8 is taken off
// (99, 70, 119, 127, 283), and large values up to the 32-bit maximum.
TEST(LinuxKeyboardSource, KeysOutsideTheTableAndSyntheticEventsSendNothing) {
    Keyboard keyboard;
    for (std::uint32_t code : {0u, 1u, 8u, 99u + 8, 70u + 8, 119u + 8, 127u + 8, 183u + 8 + 100, 0x10008u, 0xFFFFFFFFu})
        keyboard.tap(code);
    // tap feeds both a press and a release, so this shows that neither edge produces output.
    EXPECT_TRUE(keyboard.take().empty());
}

TEST(LinuxKeyboardSource, ShiftSequencesTellLeftFromRight) {
    Keyboard keyboard;
    // Shift's bit is 1, and it stays set on both edges of KeyA while ShiftLeft is held.
    keyboard.press(kShiftL).tap(kA).release(kShiftL);
    EXPECT_EQ(keyboard.take(), (Lines{"key down ShiftLeft mods 1", "key down KeyA mods 1", "key up KeyA mods 1",
                                      "key up ShiftLeft mods 0"}));
    // Both held: the left one goes up while shift stays on.
    keyboard.press(kShiftL).press(kShiftR).release(kShiftL).tap(kA).release(kShiftR);
    // Releasing ShiftLeft while ShiftRight is still down still reports mods 1. The source
    // therefore tracks each side on its own, and shift clears only when the last one goes up.
    EXPECT_EQ(keyboard.take(), (Lines{"key down ShiftLeft mods 1", "key down ShiftRight mods 1", "key up ShiftLeft mods 1",
                                      "key down KeyA mods 1", "key up KeyA mods 1", "key up ShiftRight mods 0"}));
    // AltGr is the right Alt key: option.
    keyboard.press(kAltGr).tap(kA).release(kAltGr);
    // The AltRight key sets bit 4 for as long as it is held.
    EXPECT_EQ(keyboard.take(), (Lines{"key down AltRight mods 4", "key down KeyA mods 4", "key up KeyA mods 4",
                                      "key up AltRight mods 0"}));
}

TEST(LinuxKeyboardSource, SuperVPastesAndCtrlVIsAKey) {
    Keyboard keyboard;
    // With Super held, V's press, its repeats, the made-up release between them and the real
    // release together give exactly one "paste". No KeyV line ever reaches the host.
    keyboard.press(kSuperL).press(kV).repeat(kV).repeatRelease(kV).repeat(kV).release(kV).release(kSuperL);
    // Super's bit is 8, set on MetaLeft's down and cleared on its up.
    EXPECT_EQ(keyboard.take(), (Lines{"key down MetaLeft mods 8", "paste", "key up MetaLeft mods 0"}));
    // Whatever else is held.
    keyboard.press(kShiftL).press(kSuperL).tap(kV).release(kSuperL).release(kShiftL);
    // Shift held as well gives mods 9 (1 | 8), and V still becomes a paste rather than a key.
    EXPECT_EQ(keyboard.take(), (Lines{"key down ShiftLeft mods 1", "key down MetaLeft mods 9", "paste",
                                      "key up MetaLeft mods 1", "key up ShiftLeft mods 0"}));
    // Control is the host's Control: Ctrl+V and Ctrl+R travel as keys.
    keyboard.press(kCtrlL).tap(kV).tap(kR).release(kCtrlL);
    // Control's bit is 2. Both V and R go out as ordinary keys under it, with no paste.
    EXPECT_EQ(keyboard.take(), (Lines{"key down ControlLeft mods 2", "key down KeyV mods 2", "key up KeyV mods 2",
                                      "key down KeyR mods 2", "key up KeyR mods 2", "key up ControlLeft mods 0"}));
}

TEST(LinuxKeyboardSource, CapsLockEachPressIsACompleteToggle) {
    Keyboard keyboard;
    // A repeat of CapsLock adds nothing; one press and one release give exactly one down and one
    // up.
    keyboard.press(kCapsLock).repeat(kCapsLock).release(kCapsLock);
    keyboard.press(kShiftL).press(kCapsLock).release(kCapsLock).release(kShiftL);
    // CapsLock carries the held Shift bit (mods 1) but never adds a bit of its own.
    EXPECT_EQ(keyboard.take(), (Lines{"key down CapsLock mods 0", "key up CapsLock mods 0", "key down ShiftLeft mods 1",
                                      "key down CapsLock mods 1", "key up CapsLock mods 1", "key up ShiftLeft mods 0"}));
    // Fn stays silent even right after other keys.
    keyboard.tap(kFn);
    EXPECT_TRUE(keyboard.take().empty());
}

TEST(LinuxKeyboardSource, AutoRepeatSendsFurtherDownsAndDropsTheMadeUpReleases) {
    Keyboard keyboard;
    // The made-up release between the first press and the repeats is dropped, so the host sees
    // three downs and only one final up, never an up in the middle.
    keyboard.press(kA).repeatRelease(kA).repeat(kA).repeat(kA).release(kA);
    EXPECT_EQ(keyboard.take(), (Lines{"key down KeyA mods 0", "key down KeyA mods 0", "key down KeyA mods 0",
                                      "key up KeyA mods 0"}));
    // A held modifier key does not repeat.
    keyboard.press(kShiftL).repeat(kShiftL).repeatRelease(kShiftL).repeat(kShiftL).release(kShiftL);
    // The repeats of a held modifier and the made-up release between them are all dropped, leaving
    // one down and one up.
    EXPECT_EQ(keyboard.take(), (Lines{"key down ShiftLeft mods 1", "key up ShiftLeft mods 0"}));
    // The repeats are marked as such for the forwarding.
    LinuxKeyboardSource source;
    // Even on a new source with no earlier press, a repeat yields a keyDown with its last field
    // set to true, which is what the forwarding reads.
    EXPECT_EQ(source.press(kA, true), (PlatformKeyEvent{PlatformKeyEvent::Kind::keyDown, 0, 0, true}));
}

TEST(LinuxKeyboardSource, ResetForgetsHeldModifiers) {
    Keyboard keyboard;
    keyboard.press(kCtrlL).press(kSuperL);
    // flags() combines KeyboardMapping's generic control and command flags with two low raw bits,
    // and reset must clear all of them.
    EXPECT_EQ(keyboard.source.flags(), KeyboardMapping::controlFlag | KeyboardMapping::commandFlag | 0x1 | 0x8);
    keyboard.source.reset();  // the window lost the keyboard; the releases go elsewhere
    EXPECT_EQ(keyboard.source.flags(), 0u);
    // Discards the lines from the Control and Super presses, so the next check sees only V.
    keyboard.take();
    keyboard.tap(kV);
    // After reset, V goes out with mods 0: no Ctrl+V reaches the host from the forgotten Control.
    EXPECT_EQ(keyboard.take(), (Lines{"key down KeyV mods 0", "key up KeyV mods 0"}));
    // A release of a key that was forgotten still tells the host it is up.
    keyboard.release(kCtrlL);
    // The up of a key that reset forgot is still forwarded, so the host does not keep Control
    // down.
    EXPECT_EQ(keyboard.take(), (Lines{"key up ControlLeft mods 0"}));
}

}  // namespace
}  // namespace aidra
