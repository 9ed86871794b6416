/*
 * Places every display on one canvas. make checks the inputs, takes the union of all displays in
 * global points, and picks one scale bounded by pixel density, the width limit and the height cap.
 * It then maps each display to a tile in canvas pixels, with y growing upwards. displayInfo
 * presents the layout as virtual display 255, and contains tests a wire position against the
 * tiles.
 */
#include "core/capture/MosaicLayout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace aidra {

namespace {

// Floors the value and keeps it even and at least 2: 1441.7 gives 1440, and 2.9 gives 2.
std::int64_t evenCanvasSide(double v) {
    const auto n = static_cast<std::int64_t>(std::floor(v));
    return n < 3 ? 2 : n / 2 * 2;
}

}  // namespace

bool MosaicLayout::Rect::contains(double px, double py) const {
    return width > 0 && height > 0 && px >= x && px < x + width && py >= y && py < y + height;
}

std::optional<MosaicLayout> MosaicLayout::make(const std::vector<DisplayInfo>& displays, std::int64_t maxWidth) {
    if (displays.size() < 2 || displays.size() > 15 || maxWidth < 2) return std::nullopt;
    for (const auto& d : displays)
        if (d.pointWidth <= 0 || d.pointHeight <= 0 || d.id == virtualDisplayID) return std::nullopt;

    std::int64_t minX = std::numeric_limits<std::int64_t>::max(), minY = minX;
    std::int64_t maxX = std::numeric_limits<std::int64_t>::min(), maxY = maxX;
    double maxScale = 0;
    for (const auto& d : displays) {
        minX = std::min(minX, d.originX);
        minY = std::min(minY, d.originY);
        maxX = std::max(maxX, d.originX + d.pointWidth);
        maxY = std::max(maxY, d.originY + d.pointHeight);
        maxScale = std::max(maxScale, d.scale);
    }
    const std::int64_t unionWidth = maxX - minX;
    const std::int64_t unionHeight = maxY - minY;
    if (unionWidth <= 0 || unionHeight <= 0) return std::nullopt;

    // The densest display's pixels per point, capped at 2, is shrunk further to fit maxWidth and
    // the 2160-pixel height cap. Example: two 960×1080-point displays side by side at scale 1 with
    // maxWidth 960 give a 1920×1080 union. That makes s = min(1, 0.5, 2) = 0.5 and a 960×540
    // canvas.
    const double s = std::min({std::min(maxScale, 2.0), static_cast<double>(maxWidth) / static_cast<double>(unionWidth),
                               static_cast<double>(heightCap) / static_cast<double>(unionHeight)});
    // Also rejects NaN, since every comparison with NaN is false.
    if (!(s > 0)) return std::nullopt;

    MosaicLayout layout;
    layout.width = evenCanvasSide(s * static_cast<double>(unionWidth));
    layout.height = evenCanvasSide(s * static_cast<double>(unionHeight));
    layout.pointWidth = unionWidth;
    layout.pointHeight = unionHeight;
    layout.originX = minX;
    layout.originY = minY;

    // The scales are recomputed from the evened canvas so that the tiles span it exactly. In the
    // example both are 0.5, and the left display's tile runs from x 0 to 480.
    const double sx = static_cast<double>(layout.width) / static_cast<double>(unionWidth);
    const double sy = static_cast<double>(layout.height) / static_cast<double>(unionHeight);
    for (const auto& d : displays) {
        const double x0 = std::round(static_cast<double>(d.originX - minX) * sx);
        const double x1 = std::round(static_cast<double>(d.originX + d.pointWidth - minX) * sx);
        // The vertical axis turns over: the topmost display lies at the top of the canvas.
        const double y0 = std::round(static_cast<double>(maxY - d.originY - d.pointHeight) * sy);
        const double y1 = std::round(static_cast<double>(maxY - d.originY) * sy);
        double w = x1 - x0, h = y1 - y0;
        if (w < 2) w = 1;
        if (h < 2) h = 1;
        layout.tiles.push_back(Tile{d.id, Rect{x0, y0, w, h}});
    }
    return layout;
}

DisplayInfo MosaicLayout::displayInfo() const {
    DisplayInfo d;
    d.id = virtualDisplayID;
    d.cgDisplayID = 0;
    d.pixelWidth = width;
    d.pixelHeight = height;
    d.pointWidth = pointWidth;
    d.pointHeight = pointHeight;
    d.originX = originX;
    d.originY = originY;
    // Pixels per point of the whole canvas: 0.5 in the example above.
    d.scale = static_cast<double>(width) / static_cast<double>(pointWidth);
    d.name = "Tous les écrans";
    return d;
}

DisplayDescriptor MosaicLayout::descriptor() const { return displayInfo().descriptor(); }

bool MosaicLayout::contains(std::uint16_t x, std::uint16_t y) const {
    // Maps 0 to 65535 onto 0 to width−1 pixels, and flips y so that wire 0 (the top) lands on the
    // canvas's highest row.
    const double px = static_cast<double>(std::max<std::int64_t>(1, width - 1)) * static_cast<double>(x) / 65535.0;
    const double py =
        static_cast<double>(std::max<std::int64_t>(1, height - 1)) * static_cast<double>(65535 - y) / 65535.0;
    return std::any_of(tiles.begin(), tiles.end(), [&](const Tile& t) { return t.rect.contains(px, py); });
}

}  // namespace aidra
