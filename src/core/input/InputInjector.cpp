#include "core/input/InputInjector.hpp"

#include <algorithm>
#include <chrono>

#include "core/input/InputError.hpp"
#include "core/input/KeyMap.hpp"

namespace aidra {

namespace {

using Type = InputEvent::Type;

Type downType(PointerButton b) {
    switch (b) {
        case PointerButton::left: return Type::leftMouseDown;
        case PointerButton::right: return Type::rightMouseDown;
        case PointerButton::middle: return Type::otherMouseDown;
    }
    return Type::leftMouseDown;
}

Type upType(PointerButton b) {
    switch (b) {
        case PointerButton::left: return Type::leftMouseUp;
        case PointerButton::right: return Type::rightMouseUp;
        case PointerButton::middle: return Type::otherMouseUp;
    }
    return Type::leftMouseUp;
}

Type moveType(PointerEvent::Buttons buttons) {
    if (buttons.contains(PointerEvent::left)) return Type::leftMouseDragged;
    if (buttons.contains(PointerEvent::right)) return Type::rightMouseDragged;
    if (buttons.contains(PointerEvent::middle)) return Type::otherMouseDragged;
    return Type::mouseMoved;
}

}  // namespace

double InputInjector::systemWallClock() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

InputInjector::InputInjector(PointerGeometry geometry, std::shared_ptr<InputPoster> poster,
                             Query isAccessibilityGranted, Query isSecureInput, WallClock wallClock)
    : poster_(std::move(poster)),
      isAccessibilityGranted_(std::move(isAccessibilityGranted)),
      isSecureInput_(std::move(isSecureInput)),
      wallClock_(std::move(wallClock)),
      geometry_(geometry) {}

void InputInjector::setGeometry(PointerGeometry geometry) {
    std::lock_guard lk(mutex_);
    geometry_ = geometry;
}

PointerGeometry InputInjector::geometry() const {
    std::lock_guard lk(mutex_);
    return geometry_;
}

void InputInjector::pointer(const PointerEvent& event) {
    using Kind = PointerEvent::Action::Kind;
    if (!isAccessibilityGranted_()) throw InputError::accessibilityDenied();
    if (event.action.kind == Kind::unknown) return;

    PointerEvent::Buttons previous;
    PointerGeometry geometry;
    {
        std::lock_guard lk(mutex_);
        previous = lastButtons_;
        lastButtons_ = event.buttons;
        geometry = geometry_;
    }
    const PointerPoint p = geometry.point(event.x, event.y);
    {
        std::lock_guard lk(mutex_);
        lastPoint_ = p;
    }

    InputEvent out;
    out.x = p.x;
    out.y = p.y;
    if (event.action.kind == Kind::scroll) {
        out.type = Type::scrollWheel;
        std::tie(out.wheel1, out.wheel2) = ScrollTranslator::wheelDeltas(event);
        if (!poster_->canCreate(out)) throw InputError::eventCreationFailed();
        poster_->post(out);
        return;
    }

    const PointerButton b = PointerResolver::button(event.action, previous, event.buttons);
    switch (event.action.kind) {
        case Kind::down: out.type = downType(b); break;
        case Kind::up: out.type = upType(b); break;
        default: out.type = moveType(event.buttons); break;
    }
    out.mouseButton = buttonNumber(b);
    if (!poster_->canCreate(out)) throw InputError::eventCreationFailed();

    if (event.action.kind == Kind::down) {
        const double now = wallClock_();
        std::lock_guard lk(mutex_);
        out.clickState = clicks_.registerClick(b, p, now);
        if (std::find(heldButtons_.begin(), heldButtons_.end(), b) == heldButtons_.end()) heldButtons_.push_back(b);
    } else if (event.action.kind == Kind::up) {
        std::lock_guard lk(mutex_);
        out.clickState = clicks_.count;
        std::erase(heldButtons_, b);
    }
    poster_->post(out);
}

void InputInjector::key(const KeyEvent& event) {
    if (!isAccessibilityGranted_()) throw InputError::accessibilityDenied();
    if (isSecureInput_()) throw InputError::secureInputActive();
    const auto code = KeyMap::code(event.code);
    if (!code) throw InputError::unknownKeyCode(event.code);

    InputEvent out;
    out.type = event.down ? Type::keyDown : Type::keyUp;
    out.keyCode = *code;
    out.flags = KeyMap::flags(event.mods);
    if (!poster_->canCreate(out)) throw InputError::eventCreationFailed();
    {
        std::lock_guard lk(mutex_);
        auto held = std::find_if(heldKeys_.begin(), heldKeys_.end(), [&](const HeldKey& k) { return k.code == *code; });
        if (event.down) {
            if (held != heldKeys_.end())
                held->mods = event.mods;
            else
                heldKeys_.push_back({*code, event.mods});
        } else {
            std::erase_if(heldKeys_, [&](const HeldKey& k) { return k.code == *code; });
        }
    }
    poster_->post(out);
}

std::int64_t InputInjector::releaseAll() {
    std::vector<HeldKey> keys;
    std::vector<PointerButton> buttons;
    PointerPoint at;
    {
        std::lock_guard lk(mutex_);
        keys.swap(heldKeys_);
        buttons.swap(heldButtons_);
        at = lastPoint_;
    }
    std::int64_t posted = 0;
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
        InputEvent up;
        up.type = Type::keyUp;
        up.keyCode = it->code;
        if (!poster_->canCreate(up)) continue;
        poster_->post(up);
        ++posted;
    }
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
        InputEvent up;
        up.type = upType(*it);
        up.x = at.x;
        up.y = at.y;
        up.mouseButton = buttonNumber(*it);
        if (!poster_->canCreate(up)) continue;
        poster_->post(up);
        ++posted;
    }
    {
        std::lock_guard lk(mutex_);
        lastButtons_ = PointerEvent::Buttons();
    }
    return posted;
}

}  // namespace aidra
