#pragma once
#include <cstdint>
#include <optional>
#include <utility>

#include "core/session/PointerEvent.hpp"

namespace aidra {

struct PointerPoint {
    double x = 0, y = 0;
    friend bool operator==(const PointerPoint&, const PointerPoint&) = default;
};

// The rectangle of the shared display in global display points.
struct PointerGeometry {
    std::int64_t pointWidth = 0;
    std::int64_t pointHeight = 0;
    std::int64_t originX = 0;
    std::int64_t originY = 0;

    friend bool operator==(const PointerGeometry&, const PointerGeometry&) = default;

    // 0 maps to the origin and 65535 to origin + size - 1, rounded halves away from zero.
    PointerPoint point(std::uint16_t x, std::uint16_t y) const;
    // The same without the origin.
    PointerPoint offset(std::uint16_t x, std::uint16_t y) const;
};

// Mouse buttons, with the bits of PointerEvent::Buttons.
enum class PointerButton : std::uint8_t { left = 1, right = 2, middle = 4 };

// Exactly 1, 2 and 4 name a button.
std::optional<PointerButton> pointerButton(std::uint8_t raw);
// The platform's button number: 0 left, 1 right, 2 centre.
std::int64_t buttonNumber(PointerButton button);

namespace PointerResolver {
// Which button a pointer event concerns, looking at the bits left, right, middle in that order.
PointerButton button(PointerEvent::Action action, PointerEvent::Buttons previous, PointerEvent::Buttons current);
}  // namespace PointerResolver

namespace ScrollTranslator {
// (wheel 1, wheel 2) = (-scrollY, -scrollX), in 32 bits so that -32768 gives +32768.
std::pair<std::int32_t, std::int32_t> wheelDeltas(std::int16_t scrollX, std::int16_t scrollY);
inline std::pair<std::int32_t, std::int32_t> wheelDeltas(const PointerEvent& e) {
    return wheelDeltas(e.scrollX, e.scrollY);
}
}  // namespace ScrollTranslator

// Counts multi-clicks: presses of the same button close in time and place.
struct ClickTracker {
    double interval = 0.3;   // seconds
    double tolerance = 5.0;  // points
    double lastTime;         // seconds since 1970
    PointerPoint lastPoint;
    PointerButton lastButton = PointerButton::left;
    std::int64_t count = 0;

    ClickTracker();
    ClickTracker(double interval, double tolerance);

    // The click state of a press: 1, 2 or 3 (never more).
    std::int64_t registerClick(PointerButton button, PointerPoint point, double time);
};

}  // namespace aidra
