#include <gtest/gtest.h>

#include "core/input/InputError.hpp"
#include "core/input/InputInjector.hpp"
#include "core/input/KeyMap.hpp"
#include "support/RecordingInputPoster.hpp"

namespace aidra {
namespace {

using testing::RecordingInputPoster;
using Type = InputEvent::Type;
using Action = PointerEvent::Action;

TEST(PointerGeometryTest, WireCoordinatesMapOntoTheDisplay) {
    const PointerGeometry g{1440, 900, 0, 0};
    EXPECT_EQ(g.point(32768, 0).x, 720);  // 719.51 rounded
    EXPECT_EQ(g.point(65535, 65535), (PointerPoint{1439, 899}));
    EXPECT_EQ(g.point(0, 0), (PointerPoint{0, 0}));
    EXPECT_EQ((PointerGeometry{1440, 900, -1440, 0}).point(32768, 0).x, -720);
    EXPECT_EQ((PointerGeometry{1440, 900, -1440, 0}).offset(32768, 0).x, 720);
    EXPECT_EQ((PointerGeometry{2, 2, 0, 0}).point(32767, 32768), (PointerPoint{0, 1}));
    EXPECT_EQ((PointerGeometry{0, 1, 5, 6}).point(65535, 65535), (PointerPoint{5, 6}));
}

TEST(PointerGeometryTest, ButtonsAndWheels) {
    using B = PointerEvent::Buttons;
    EXPECT_EQ(pointerButton(4), PointerButton::middle);
    EXPECT_FALSE(pointerButton(3));
    EXPECT_FALSE(pointerButton(0));
    EXPECT_EQ(PointerResolver::button(Action::down(), B(1), B(3)), PointerButton::right);
    EXPECT_EQ(PointerResolver::button(Action::down(), B(6), B(6)), PointerButton::right);  // nothing new
    EXPECT_EQ(PointerResolver::button(Action::down(), B(0), B(0)), PointerButton::left);
    EXPECT_EQ(PointerResolver::button(Action::up(), B(5), B(1)), PointerButton::middle);
    EXPECT_EQ(PointerResolver::button(Action::up(), B(4), B(4)), PointerButton::middle);
    EXPECT_EQ(PointerResolver::button(Action::up(), B(0), B(2)), PointerButton::left);
    EXPECT_EQ(PointerResolver::button(Action::move(), B(1), B(6)), PointerButton::right);
    EXPECT_EQ(ScrollTranslator::wheelDeltas(3, -2), (std::pair<std::int32_t, std::int32_t>{2, -3}));
    EXPECT_EQ(ScrollTranslator::wheelDeltas(-32768, -32768), (std::pair<std::int32_t, std::int32_t>{32768, 32768}));
}

TEST(ClickTrackerTest, CountsUpToThreeWhenCloseInTimeAndPlace) {
    ClickTracker t;
    const PointerPoint p{100, 100};
    EXPECT_EQ(t.registerClick(PointerButton::left, p, 10.0), 1);
    EXPECT_EQ(t.registerClick(PointerButton::left, p, 10.2), 2);
    EXPECT_EQ(t.registerClick(PointerButton::left, {104, 96}, 10.4), 3);
    EXPECT_EQ(t.registerClick(PointerButton::left, p, 10.6), 3);
    EXPECT_EQ(t.registerClick(PointerButton::left, {106, 100}, 10.7), 1) << "6 points away";
    EXPECT_EQ(t.registerClick(PointerButton::right, {106, 100}, 10.8), 1) << "another button";
    EXPECT_EQ(t.registerClick(PointerButton::right, {106, 100}, 11.11), 1) << "0.31 s later";
}

struct InjectorFixture : ::testing::Test {
    std::shared_ptr<RecordingInputPoster> poster = std::make_shared<RecordingInputPoster>();
    bool accessibility = true;
    bool secureInput = false;
    double clock = 1000.0;
    InputInjector injector{PointerGeometry{1440, 900, 0, 0}, poster, [this] { return accessibility; },
                           [this] { return secureInput; }, [this] { return clock; }};

    static PointerEvent pointer(Action action, std::uint8_t buttons, std::uint16_t x = 32768, std::uint16_t y = 0) {
        return PointerEvent{x, y, PointerEvent::Buttons(buttons), action, 0, 0};
    }
    static KeyEvent key(bool down, const char* name, KeyEvent::Modifiers mods = {}) { return {down, mods, name}; }

    template <class F>
    static InputError::Kind refusal(F&& f) {
        try {
            f();
        } catch (const InputError& e) {
            return e.kind();
        }
        ADD_FAILURE() << "no InputError";
        return InputError::Kind::eventCreationFailed;
    }
};

TEST_F(InjectorFixture, ClickStatesOfPressesAndReleases) {
    std::vector<std::int64_t> states;
    auto press = [&](double at) {
        clock = at;
        injector.pointer(pointer(Action::down(), 1));
        injector.pointer(pointer(Action::up(), 0));
    };
    press(1000.0);
    press(1000.2);
    press(1000.4);
    press(1000.6);
    for (const auto& e : poster->events()) states.push_back(e.clickState.value_or(-1));
    EXPECT_EQ(states, (std::vector<std::int64_t>{1, 1, 2, 2, 3, 3, 3, 3}));
    const auto first = poster->events().front();
    EXPECT_EQ(first.type, Type::leftMouseDown);
    EXPECT_EQ(first.x, 720);
    EXPECT_EQ(first.mouseButton, 0);
}

TEST_F(InjectorFixture, MovesDragsAndScrolls) {
    injector.pointer(pointer(Action::down(), 2));
    injector.pointer(pointer(Action::move(), 2));
    injector.pointer(pointer(Action::up(), 0));
    injector.pointer(pointer(Action::move(), 0));
    injector.pointer(PointerEvent{0, 65535, {}, Action::scroll(), 3, -2});
    const auto e = poster->take();
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[0].type, Type::rightMouseDown);
    EXPECT_EQ(e[1].type, Type::rightMouseDragged);
    EXPECT_EQ(e[1].mouseButton, 1);
    EXPECT_FALSE(e[1].clickState);
    EXPECT_EQ(e[2].type, Type::rightMouseUp);
    EXPECT_EQ(e[3].type, Type::mouseMoved);
    EXPECT_EQ(e[3].mouseButton, 0);
    EXPECT_EQ(e[4].type, Type::scrollWheel);
    EXPECT_EQ(e[4].wheel1, 2);
    EXPECT_EQ(e[4].wheel2, -3);
    EXPECT_EQ(e[4].y, 899);

    // A press that adds no new button presses the first held one.
    injector.pointer(pointer(Action::down(), 4));
    injector.pointer(pointer(Action::down(), 4));
    EXPECT_EQ(poster->take().back().type, Type::otherMouseDown);
}

TEST_F(InjectorFixture, KeysCarryExactlyTheirModifierFlags) {
    injector.key(key(true, "KeyA", {KeyEvent::shift, KeyEvent::command}));
    injector.key(key(true, "Insert"));
    injector.key(key(true, "Help"));
    injector.key(key(false, "NumLock", KeyEvent::Modifiers(0xF0)));
    injector.key(key(false, "NumpadClear"));
    const auto e = poster->take();
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[0], (InputEvent{Type::keyDown, 0, 0, 0, std::nullopt, 0, 0, 0, 0x120000}));
    EXPECT_EQ(e[1].keyCode, 114);
    EXPECT_EQ(e[2].keyCode, 114);
    EXPECT_EQ(e[3].keyCode, 71);
    EXPECT_EQ(e[3].type, Type::keyUp);
    EXPECT_EQ(e[3].flags, 0u);
    EXPECT_EQ(e[4].keyCode, 71);
}

TEST_F(InjectorFixture, RefusalsChangeNothing) {
    EXPECT_EQ(refusal([&] { injector.key(key(true, "keya")); }), InputError::Kind::unknownKeyCode);
    poster->uncreatableKeys.insert(63);
    EXPECT_EQ(refusal([&] { injector.key(key(true, "Fn")); }), InputError::Kind::eventCreationFailed);

    secureInput = true;
    EXPECT_EQ(refusal([&] { injector.key(key(true, "KeyA")); }), InputError::Kind::secureInputActive);
    injector.pointer(pointer(Action::move(), 0));  // pointer events still go through
    EXPECT_EQ(poster->take().size(), 1u);

    accessibility = false;
    EXPECT_EQ(refusal([&] { injector.key(key(true, "KeyA")); }), InputError::Kind::accessibilityDenied);
    EXPECT_EQ(refusal([&] { injector.pointer(pointer(Action::fromByte(9), 1)); }),
              InputError::Kind::accessibilityDenied);
    accessibility = true;
    injector.pointer(pointer(Action::fromByte(9), 1));  // unknown action: nothing at all
    EXPECT_TRUE(poster->events().empty());
    EXPECT_EQ(injector.releaseAll(), 0);
}

TEST_F(InjectorFixture, UnknownKeyNamesAreCleanedAndBoundedInTheError) {
    const std::string hostile = "\x1b[31mKey\u202e" + std::string(500, 'x');
    try {
        injector.key(key(true, hostile.c_str()));
        FAIL();
    } catch (const InputError& e) {
        EXPECT_EQ(e.kind(), InputError::Kind::unknownKeyCode);
        EXPECT_EQ(e.keyName().rfind("[31mKey", 0), 0u) << e.keyName();
        EXPECT_EQ(e.keyName().size(), 64u);
        EXPECT_EQ(std::string(e.what()), "touche sans équivalent macOS : " + e.keyName());
    }
}

TEST_F(InjectorFixture, ReleaseAllLetsGoOfKeysThenButtonsLastFirst) {
    injector.key(key(true, "KeyA"));
    injector.key(key(true, "KeyB"));
    injector.key(key(true, "KeyA", KeyEvent::shift));
    injector.pointer(pointer(Action::down(), 1, 0, 0));
    injector.pointer(pointer(Action::down(), 5, 65535, 0));
    poster->take();

    EXPECT_EQ(injector.releaseAll(), 4);
    const auto e = poster->take();
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0], (InputEvent{Type::keyUp, 0, 0, 0, std::nullopt, 0, 0, 11, 0}));  // B
    EXPECT_EQ(e[1].keyCode, 0);                                                       // A, once
    EXPECT_EQ(e[2].type, Type::otherMouseUp);
    EXPECT_EQ(e[2].x, 1439);
    EXPECT_EQ(e[2].mouseButton, 2);
    EXPECT_FALSE(e[2].clickState);
    EXPECT_EQ(e[3].type, Type::leftMouseUp);
    EXPECT_EQ(injector.releaseAll(), 0);

    // Buttons were forgotten: the next press is a fresh one.
    injector.pointer(pointer(Action::down(), 1));
    EXPECT_EQ(poster->take().back().type, Type::leftMouseDown);
}

}  // namespace
}  // namespace aidra
