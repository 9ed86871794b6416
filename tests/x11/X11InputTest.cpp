/*
 * Drives InputInjector through X11InputPoster into a virtual 1280×800 server, then reads the
 * results back with a separate client: pointer position and button mask, which keys are down, and
 * the key and button events delivered to a full-screen window. The injector gets the screen
 * geometry plus two callbacks that ask X11Permissions about accessibility and secure input.
 * poster->sync comes before each look, so posted events have reached the server before they are
 * queried. The last test uses a server without XTEST to check that injection is refused as an
 * accessibility denial.
 */
#include <gtest/gtest.h>

#include "core/input/InputError.hpp"
#include "core/input/InputInjector.hpp"
#include "platform/x11/X11InputPoster.hpp"
#include "platform/x11/X11Permissions.hpp"
#include "support/XvfbServer.hpp"
#include "x11/X11TestClient.hpp"

namespace aidra {
namespace {

using testing::TestClient;
using testing::XvfbServer;
using Action = PointerEvent::Action;

// X keycodes (evdev + 8) of the keys used here.
constexpr std::uint8_t kA = 38, kShiftL = 50, kControlL = 37;

struct InputFixture : ::testing::Test {
    XvfbServer server{{"-screen", "0", "1280x800x24"}};
    TestClient look{server.display()};
    std::shared_ptr<X11InputPoster> poster = std::make_shared<X11InputPoster>(server.display());
    X11Permissions permissions{server.display()};
    // The lambdas capture this and read permissions, which is declared above injector and so is
    // built before it.
    InputInjector injector{PointerGeometry{1280, 800, 0, 0}, poster, [this] { return permissions.isGranted(Permissions::Requirement::accessibility); },
                           [this] { return permissions.isSecureInputActive(); }};

    static PointerEvent pointer(Action action, std::uint8_t buttons, std::uint16_t x, std::uint16_t y,
                                std::int16_t scrollX = 0, std::int16_t scrollY = 0) {
        // Buttons is a bit mask: as the tests below read it back, 1 is the left button, 2 the
        // right and 4 the middle.
        return PointerEvent{x, y, PointerEvent::Buttons(buttons), action, scrollX, scrollY};
    }
    // Events of `type` that reached the test's window, after the poster's have been handled.
    std::vector<testing::Owned<xcb_generic_event_t>> received(std::uint8_t type, std::size_t count) {
        poster->sync();
        std::vector<testing::Owned<xcb_generic_event_t>> out;
        // Stops early when the wait yields nothing, so callers compare the count. Masking with
        // 0x7f drops the sent-by-a-client flag from the event type.
        while (out.size() < count) {
            auto e = look.next([&](const xcb_generic_event_t* e) { return (e->response_type & 0x7f) == type; });
            if (!e) break;
            out.push_back(std::move(e));
        }
        return out;
    }
};

TEST_F(InputFixture, ThePointerLandsWhereTheWireSays) {
    // Wire coordinates run 0–65535 across the screen and are scaled to 0 to size−1, rounded to
    // nearest.
    injector.pointer(pointer(Action::move(), 0, 32768, 16384));
    poster->sync();
    auto p = look.pointer();
    EXPECT_EQ(p.x, 640);  // 1279 × 32768 / 65535 = 639.51
    EXPECT_EQ(p.y, 200);  // 799 × 16384 / 65535 = 199.75

    injector.pointer(pointer(Action::down(), 1, 65535, 65535));
    poster->sync();
    p = look.pointer();
    EXPECT_EQ(p.x, 1279);
    EXPECT_EQ(p.y, 799);
    EXPECT_TRUE(p.mask & XCB_BUTTON_MASK_1);
    injector.pointer(pointer(Action::up(), 0, 65535, 65535));
    // Button 1 is released before button 2 is pressed, so only X button 3 remains in the mask.
    injector.pointer(pointer(Action::down(), 2, 0, 0));
    poster->sync();
    p = look.pointer();
    EXPECT_FALSE(p.mask & XCB_BUTTON_MASK_1);
    EXPECT_TRUE(p.mask & XCB_BUTTON_MASK_3) << "the right button is X's button 3";
    injector.pointer(pointer(Action::up(), 0, 0, 0));
}

TEST_F(InputFixture, KeysGoDownThenUp) {
    injector.key(KeyEvent{true, {}, "KeyA"});
    poster->sync();
    EXPECT_TRUE(look.keyDown(kA));
    injector.key(KeyEvent{false, {}, "KeyA"});
    poster->sync();
    EXPECT_FALSE(look.keyDown(kA));
}

// A key event's flags name the modifiers that should be in effect for it. The injector presses or
// releases real modifier keys to match, then puts them back as they were.
TEST_F(InputFixture, ModifierKeysAreReconciledAroundAKeyPress) {
    look.window(0, 0, 1280, 800, XCB_EVENT_MASK_KEY_PRESS);
    // Shift asked by the flags but not held: pressed around the key only.
    injector.key(KeyEvent{true, KeyEvent::shift, "KeyA"});
    injector.key(KeyEvent{false, KeyEvent::shift, "KeyA"});
    // Two presses are expected: Shift first, then A with Shift in its state. Afterwards Shift is
    // up again.
    auto presses = received(XCB_KEY_PRESS, 2);
    ASSERT_EQ(presses.size(), 2u);
    auto* shift = reinterpret_cast<xcb_key_press_event_t*>(presses[0].get());
    auto* a = reinterpret_cast<xcb_key_press_event_t*>(presses[1].get());
    EXPECT_EQ(shift->detail, kShiftL);
    EXPECT_EQ(a->detail, kA);
    EXPECT_TRUE(a->state & XCB_MOD_MASK_SHIFT);
    EXPECT_FALSE(look.keyDown(kShiftL));

    // Control held but not in the flags: let go around the key, and held again afterwards.
    injector.key(KeyEvent{true, KeyEvent::control, "ControlLeft"});
    injector.key(KeyEvent{true, {}, "KeyA"});
    injector.key(KeyEvent{false, {}, "KeyA"});
    // Three presses: Control, then A without Control in its state, then Control pressed again once
    // A is done.
    presses = received(XCB_KEY_PRESS, 3);
    ASSERT_EQ(presses.size(), 3u);
    a = reinterpret_cast<xcb_key_press_event_t*>(presses[1].get());
    EXPECT_EQ(a->detail, kA);
    EXPECT_FALSE(a->state & XCB_MOD_MASK_CONTROL);
    EXPECT_EQ(reinterpret_cast<xcb_key_press_event_t*>(presses[2].get())->detail, kControlL);
    EXPECT_TRUE(look.keyDown(kControlL));
    // Lets go of the Control key still held.
    injector.releaseAll();
}

TEST_F(InputFixture, ScrollingClicksTheWheelButtons) {
    look.window(0, 0, 1280, 800, XCB_EVENT_MASK_BUTTON_PRESS);
    // scrollY -2 and scrollX 3: wheel 1 = 2 (up, button 4) and wheel 2 = -3 (right, button 7).
    injector.pointer(pointer(Action::scroll(), 0, 100, 100, 3, -2));
    // The five presses are the two up clicks followed by the three right clicks, vertical before
    // horizontal.
    auto presses = received(XCB_BUTTON_PRESS, 5);
    std::vector<int> buttons;
    for (auto& e : presses) buttons.push_back(reinterpret_cast<xcb_button_press_event_t*>(e.get())->detail);
    EXPECT_EQ(buttons, (std::vector<int>{4, 4, 7, 7, 7}));

    // A hostile delta clicks no more than the cap.
    injector.pointer(pointer(Action::scroll(), 0, 100, 100, 0, -32768));
    // Taking exactly the cap, then finding that nothing follows, shows the count was clamped and
    // not merely slow.
    presses = received(XCB_BUTTON_PRESS, X11InputPoster::maxWheelClicks);
    EXPECT_EQ(presses.size(), static_cast<std::size_t>(X11InputPoster::maxWheelClicks));
    look.sync();  // whatever else the server sent is here now
    // A zero wait looks only at what has already arrived.
    EXPECT_FALSE(look.next([](const xcb_generic_event_t* e) { return (e->response_type & 0x7f) == XCB_BUTTON_PRESS; },
                           std::chrono::milliseconds(0)));
}

// Two keys and buttons 1 and 4 (X buttons 1 and 2) are down. releaseAll reports four releases, and
// bits 0xFF00 of the mask, where X keeps button state, must be clear afterwards.
TEST_F(InputFixture, ReleaseAllLeavesNothingDown) {
    injector.key(KeyEvent{true, KeyEvent::shift, "ShiftLeft"});
    injector.key(KeyEvent{true, KeyEvent::shift, "KeyA"});
    injector.pointer(pointer(Action::down(), 1, 500, 500));
    injector.pointer(pointer(Action::down(), 5, 500, 500));
    poster->sync();
    EXPECT_EQ(look.keysDown(), 2);
    EXPECT_EQ(look.pointer().mask & (XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2), XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2);

    EXPECT_EQ(injector.releaseAll(), 4);
    poster->sync();
    EXPECT_EQ(look.keysDown(), 0);
    EXPECT_EQ(look.pointer().mask & 0xFF00, 0);
}

TEST_F(InputFixture, KeysWithoutAnXKeycodeCannotBeMade) {
    try {
        injector.key(KeyEvent{true, {}, "Fn"});  // evdev 464: past the keycode range
        FAIL();
    } catch (const InputError& e) {
        EXPECT_EQ(e.kind(), InputError::Kind::eventCreationFailed);
    }
    // Unlike the plain evdev + 8 rule above, these two codes post the keycode of the key named in
    // each message.
    EXPECT_EQ(poster->keycode(114), 118) << "Help/Insert posts Insert";
    EXPECT_EQ(poster->keycode(71), 77) << "NumLock/Clear posts NumLock";
}

// Without XTEST the poster reports itself unavailable, and both a key and a pointer move must
// throw accessibilityDenied instead of posting.
TEST(X11InputTest, WithoutXTestInjectionIsRefusedForAccessibility) {
    XvfbServer server({"-screen", "0", "320x240x24", "-extension", "XTEST"});
    auto poster = std::make_shared<X11InputPoster>(server.display());
    EXPECT_FALSE(poster->isAvailable());
    X11Permissions permissions(server.display());
    InputInjector injector(PointerGeometry{320, 240, 0, 0}, poster, [&] { return permissions.isGranted(Permissions::Requirement::accessibility); },
                           [&] { return permissions.isSecureInputActive(); });
    // Both kinds of attempt go through the same check, so one loop covers them.
    for (auto attempt : {std::function<void()>([&] { injector.key(KeyEvent{true, {}, "KeyA"}); }),
                         std::function<void()>([&] {
                             injector.pointer(PointerEvent{1, 1, {}, PointerEvent::Action::move(), 0, 0});
                         })}) {
        try {
            attempt();
            ADD_FAILURE() << "posted without XTEST";
        } catch (const InputError& e) {
            EXPECT_EQ(e.kind(), InputError::Kind::accessibilityDenied);
        }
    }
}

}  // namespace
}  // namespace aidra
