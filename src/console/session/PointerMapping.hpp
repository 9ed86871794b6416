#pragma once
// From a position in the console's view to the wire's pointer position: the host's
// image is drawn letter-boxed in the view, and the wire spans the host's display from
// 0 to 65535 on each axis, origin top left (the view's coordinates are flipped, y down).
//
//   auto image = aidra::PointerMapping::aspectFit(bounds, videoSize);
//   if (aidra::PointerMapping::contains(position, image)) {
//       auto [x, y] = aidra::PointerMapping::normalized(position, image);
//       ...
//   }
#include <cstdint>
#include <vector>

#include "core/session/PointerEvent.hpp"

namespace aidra {

struct ViewPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const ViewPoint&, const ViewPoint&) = default;
};

struct ViewSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const ViewSize&, const ViewSize&) = default;
};

// A rectangle by origin and size; a negative size extends towards smaller coordinates.
struct ViewRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    // The same area with a size that is not negative.
    ViewRect standardized() const;
    friend bool operator==(const ViewRect&, const ViewRect&) = default;
};

struct WirePosition {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    friend bool operator==(const WirePosition&, const WirePosition&) = default;
};

namespace PointerMapping {

// Content of that size scaled to fit the bounds and centred; the bounds unchanged when
// either has no area.
ViewRect aspectFit(const ViewRect& bounds, ViewSize content);

// The position over the rectangle, 0…65535 on each axis: one unit before the far edge
// already gives 65535, positions beyond an edge are clamped, an unreadable one gives 0.
WirePosition normalized(ViewPoint point, const ViewRect& rect);

// Minimum included, maximum excluded; an empty rectangle holds nothing.
bool contains(ViewPoint point, const ViewRect& rect);

// The button sets still held after each held button goes up, left, then right, then middle.
std::vector<PointerEvent::Buttons> releaseSteps(PointerEvent::Buttons held);

}  // namespace PointerMapping
}  // namespace aidra
