#include "platform/x11/X11InputPoster.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <xcb/xtest.h>

#include "core/input/KeyMap.hpp"
#include "platform/x11/XConnection.hpp"

namespace aidra {

namespace {

using Type = InputEvent::Type;

// The modifier keys, by the macOS flag they make: evdev codes of the left and right key.
struct ModifierKeys {
    std::uint64_t flag;
    std::uint16_t leftEvdev;
    std::uint16_t rightEvdev;
};
constexpr std::array<ModifierKeys, 4> kModifiers{{
    {KeyMap::shiftFlag, 42, 54},     // ShiftLeft, ShiftRight
    {KeyMap::controlFlag, 29, 97},   // ControlLeft, ControlRight
    {KeyMap::optionFlag, 56, 100},   // AltLeft, AltRight
    {KeyMap::commandFlag, 125, 126}, // MetaLeft, MetaRight (Super)
}};

constexpr std::uint8_t kEvdevOffset = 8;

std::uint8_t xButton(std::int64_t mouseButton) {
    switch (mouseButton) {
        case 1: return 3;
        case 2: return 2;
        default: return 1;
    }
}

bool isPress(Type t) { return t == Type::leftMouseDown || t == Type::rightMouseDown || t == Type::otherMouseDown; }
bool isRelease(Type t) { return t == Type::leftMouseUp || t == Type::rightMouseUp || t == Type::otherMouseUp; }

std::int16_t rootCoordinate(double v) {
    return static_cast<std::int16_t>(std::clamp(std::round(v), -32768.0, 32767.0));
}

}  // namespace

X11InputPoster::X11InputPoster(const std::string& displayName)
    : connection_(std::make_unique<XConnection>(displayName)) {
    available_ = connection_->hasExtension(&xcb_test_id);
    const xcb_setup_t* setup = xcb_get_setup(connection_->get());
    minKeycode_ = setup->min_keycode;
    maxKeycode_ = setup->max_keycode;
}

X11InputPoster::~X11InputPoster() = default;

std::optional<std::uint8_t> X11InputPoster::keycode(std::uint16_t macCode) const {
    const auto name = KeyMap::preferredName(macCode);
    if (!name) return std::nullopt;
    const auto evdev = KeyMap::evdevCode(*name);
    if (!evdev) return std::nullopt;
    const int code = *evdev + kEvdevOffset;
    if (code < minKeycode_ || code > maxKeycode_) return std::nullopt;  // Fn (464) has no X keycode
    return static_cast<std::uint8_t>(code);
}

bool X11InputPoster::canCreate(const InputEvent& event) {
    if (event.isKey()) return keycode(event.keyCode).has_value();
    return true;
}

void X11InputPoster::fake(std::uint8_t type, std::uint8_t detail, std::int16_t x, std::int16_t y) {
    xcb_test_fake_input(connection_->get(), type, detail, XCB_CURRENT_TIME, connection_->root(), x, y, 0);
}

void X11InputPoster::motion(double x, double y) {
    fake(XCB_MOTION_NOTIFY, 0, rootCoordinate(x), rootCoordinate(y));
}

void X11InputPoster::click(std::uint8_t button, std::int64_t times) {
    for (std::int64_t i = 0; i < std::min<std::int64_t>(times, maxWheelClicks); ++i) {
        fake(XCB_BUTTON_PRESS, button);
        fake(XCB_BUTTON_RELEASE, button);
    }
}

void X11InputPoster::key(const InputEvent& event) {
    const auto code = keycode(event.keyCode);
    if (!code) return;
    if (event.type == Type::keyUp) {
        fake(XCB_KEY_RELEASE, *code);
        return;
    }
    // The modifier keys held on the server now.
    XReply<xcb_query_keymap_reply_t> keymap(
        xcb_query_keymap_reply(connection_->get(), xcb_query_keymap(connection_->get()), nullptr));
    auto isDown = [&](std::uint8_t k) { return keymap && (keymap->keys[k / 8] & (1u << (k % 8))) != 0; };

    std::vector<std::uint8_t> pressedBefore, releasedBefore;
    for (const auto& m : kModifiers) {
        const auto left = static_cast<std::uint8_t>(m.leftEvdev + kEvdevOffset);
        const auto right = static_cast<std::uint8_t>(m.rightEvdev + kEvdevOffset);
        if (*code == left || *code == right) continue;  // the key itself changes this modifier
        const bool wanted = (event.flags & m.flag) != 0;
        const bool held = isDown(left) || isDown(right);
        if (wanted && !held) {
            pressedBefore.push_back(left);
        } else if (!wanted && held) {
            if (isDown(left)) releasedBefore.push_back(left);
            if (isDown(right)) releasedBefore.push_back(right);
        }
    }
    for (auto k : releasedBefore) fake(XCB_KEY_RELEASE, k);
    for (auto k : pressedBefore) fake(XCB_KEY_PRESS, k);
    fake(XCB_KEY_PRESS, *code);
    // Put the modifiers back as they were; the key itself stays down until its release.
    for (auto it = pressedBefore.rbegin(); it != pressedBefore.rend(); ++it) fake(XCB_KEY_RELEASE, *it);
    for (auto k : releasedBefore) fake(XCB_KEY_PRESS, k);
}

void X11InputPoster::post(const InputEvent& event) {
    std::lock_guard lk(mutex_);
    if (!available_) return;
    if (event.isKey()) {
        key(event);
    } else if (event.type == Type::scrollWheel) {
        motion(event.x, event.y);
        // Positive wheel 1 scrolls up (button 4), positive wheel 2 left (button 6).
        if (event.wheel1 > 0) click(4, event.wheel1);
        if (event.wheel1 < 0) click(5, -static_cast<std::int64_t>(event.wheel1));
        if (event.wheel2 > 0) click(6, event.wheel2);
        if (event.wheel2 < 0) click(7, -static_cast<std::int64_t>(event.wheel2));
    } else {
        motion(event.x, event.y);
        if (isPress(event.type)) fake(XCB_BUTTON_PRESS, xButton(event.mouseButton));
        if (isRelease(event.type)) fake(XCB_BUTTON_RELEASE, xButton(event.mouseButton));
    }
    connection_->flush();
}

void X11InputPoster::sync() {
    std::lock_guard lk(mutex_);
    connection_->sync();
}

}  // namespace aidra
