/*
 * Geometry between view coordinates and the wire. Every rectangle is standardized before use, so
 * negative sizes behave like their positive mirror. aspectFit places the image, contains tests a
 * point against it, and normalized scales a point to 0…65535 per axis.
 */
#include "console/session/PointerMapping.hpp"

#include <algorithm>
#include <cmath>

namespace aidra {

ViewRect ViewRect::standardized() const {
    ViewRect r = *this;
    if (r.width < 0) {
        r.x += r.width;
        r.width = -r.width;
    }
    if (r.height < 0) {
        r.y += r.height;
        r.height = -r.height;
    }
    return r;
}

namespace PointerMapping {

namespace {

std::uint16_t axis(double coordinate, double minimum, double length) {
    // Dividing by length − 1 maps the last unit to 65535: at width 101, offset 100 gives 1.0 →
    // 65535, offset 50 gives 0.5 → 32767.5, rounded to 32768. Lengths of 2 or less divide by 1.
    const double divisor = length - 1 > 1 ? length - 1 : 1;
    const double v = (coordinate - minimum) / divisor;
    if (!(v >= 0)) return 0;  // negative or not a number
    return static_cast<std::uint16_t>(std::round(std::min(v, 1.0) * 65535));
}

}  // namespace

ViewRect aspectFit(const ViewRect& bounds, ViewSize content) {
    const ViewRect b = bounds.standardized();
    if (!(content.width > 0 && content.height > 0 && b.width > 0 && b.height > 0)) return bounds;
    // The smaller ratio keeps both sides inside: 1920×1080 in 1000×1000 scales by 1000/1920,
    // giving 1000×562.5 with 218.75 above and below.
    const double scale = std::min(b.height / content.height, b.width / content.width);
    const double width = content.width * scale;
    const double height = content.height * scale;
    return {b.x + (b.width - width) * 0.5, b.y + (b.height - height) * 0.5, width, height};
}

WirePosition normalized(ViewPoint point, const ViewRect& rect) {
    const ViewRect r = rect.standardized();
    return {axis(point.x, r.x, r.width), axis(point.y, r.y, r.height)};
}

bool contains(ViewPoint point, const ViewRect& rect) {
    const ViewRect r = rect.standardized();
    if (!(r.width > 0 && r.height > 0)) return false;
    return r.x <= point.x && point.x < r.x + r.width && r.y <= point.y && point.y < r.y + r.height;
}

std::vector<PointerEvent::Buttons> releaseSteps(PointerEvent::Buttons held) {
    std::vector<PointerEvent::Buttons> steps;
    // Each step is the set with one more button removed: left and middle held give [middle, none].
    for (PointerEvent::Buttons button : {PointerEvent::left, PointerEvent::right, PointerEvent::middle}) {
        if (held.contains(button)) {
            held.remove(button);
            steps.push_back(held);
        }
    }
    return steps;
}

}  // namespace PointerMapping
}  // namespace aidra
