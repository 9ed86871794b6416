/*
 * Turns 16-bit normalised pointer coordinates into display points, names the button a pointer
 * event concerns, reorders scroll deltas into wheel order and counts multi-clicks. point() builds
 * on offset(), which scales each axis through axisOffset. PointerResolver compares the previous
 * and current button bits. ClickTracker keeps the last press's button, place and time between
 * calls to registerClick.
 */
#include "core/input/PointerGeometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace aidra {

namespace {

// A size of 0 or 1 gives span 0, so every value maps to 0. Example: width 1920 and v 32768 give
// 1919 * 32768 / 65535 = 959.51, which rounds to 960.
double axisOffset(std::int64_t size, std::uint16_t v) {
    const double span = static_cast<double>(std::max<std::int64_t>(size, 1) - 1);
    return std::round(span * static_cast<double>(v) / 65535.0);
}

// Fixes the priority when several bits are set: left, then right, then middle.
constexpr PointerButton kOrder[] = {PointerButton::left, PointerButton::right, PointerButton::middle};

// Bits outside 1, 2 and 4 are never matched, so for example 8 alone gives nullopt.
std::optional<PointerButton> firstIn(std::uint8_t bits) {
    for (PointerButton b : kOrder)
        if (bits & static_cast<std::uint8_t>(b)) return b;
    return std::nullopt;
}

}  // namespace

PointerPoint PointerGeometry::offset(std::uint16_t x, std::uint16_t y) const {
    return {axisOffset(pointWidth, x), axisOffset(pointHeight, y)};
}

PointerPoint PointerGeometry::point(std::uint16_t x, std::uint16_t y) const {
    const PointerPoint o = offset(x, y);
    return {o.x + static_cast<double>(originX), o.y + static_cast<double>(originY)};
}

std::optional<PointerButton> pointerButton(std::uint8_t raw) {
    switch (raw) {
        case 1: return PointerButton::left;
        case 2: return PointerButton::right;
        case 4: return PointerButton::middle;
        default: return std::nullopt;
    }
}

std::int64_t buttonNumber(PointerButton button) {
    switch (button) {
        case PointerButton::left: return 0;
        case PointerButton::right: return 1;
        case PointerButton::middle: return 2;
    }
    // Reached only for a value outside the three enumerators, which then counts as left.
    return 0;
}

PointerButton PointerResolver::button(PointerEvent::Action action, PointerEvent::Buttons previous,
                                      PointerEvent::Buttons current) {
    using Kind = PointerEvent::Action::Kind;
    const std::uint8_t prev = previous.rawValue, cur = current.rawValue;
    // On down, the button is the first newly set bit. Example: previous 1 and current 3 give 3 &
    // ~1 = 2, which is right.
    if (action.kind == Kind::down) {
        if (auto b = firstIn(static_cast<std::uint8_t>(cur & ~prev))) return *b;
    } else if (action.kind == Kind::up) {
        // On up, the button is the first newly cleared bit. If none cleared, it is the first bit
        // held before, and left when nothing was held.
        if (auto b = firstIn(static_cast<std::uint8_t>(prev & ~cur))) return *b;
        return firstIn(prev).value_or(PointerButton::left);
    }
    // Any other action takes the first button held now, or left.
    return firstIn(cur).value_or(PointerButton::left);
}

std::pair<std::int32_t, std::int32_t> ScrollTranslator::wheelDeltas(std::int16_t scrollX, std::int16_t scrollY) {
    // The negation happens in 32 bits, where -(-32768) = 32768 fits.
    return {-static_cast<std::int32_t>(scrollY), -static_cast<std::int32_t>(scrollX)};
}

// lastTime starts at the lowest double, so time - lastTime always exceeds the interval and the
// first press counts 1.
ClickTracker::ClickTracker() : lastTime(std::numeric_limits<double>::lowest()) {}

ClickTracker::ClickTracker(double interval, double tolerance)
    : interval(interval), tolerance(tolerance), lastTime(std::numeric_limits<double>::lowest()) {}

std::int64_t ClickTracker::registerClick(PointerButton button, PointerPoint point, double time) {
    // Each of the four tests must hold. Example: presses of one button on one spot at 0.0, 0.2,
    // 0.4 and 0.6 s give 1, 2, 3, 3, while a press 0.31 s later restarts at 1.
    const bool continues = button == lastButton && std::abs(point.x - lastPoint.x) <= tolerance &&
                           std::abs(point.y - lastPoint.y) <= tolerance && time - lastTime <= interval;
    count = continues ? std::min<std::int64_t>(count + 1, 3) : 1;
    lastTime = time;
    lastPoint = point;
    lastButton = button;
    return count;
}

}  // namespace aidra
