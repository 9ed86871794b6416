/*
 * Turns what the platform reports of a display into a record numbered by its list position, and
 * projects that record to a session descriptor.
 */
#include "core/capture/DisplayInfo.hpp"

#include <cmath>

namespace aidra {

DisplayDescriptor DisplayInfo::descriptor() const {
    return DisplayDescriptor{id, pixelWidth, pixelHeight, scale, name};
}

DisplayInfo DisplayInfo::make(const Platform& display, std::int64_t position) {
    DisplayInfo d;
    d.id = position;
    d.cgDisplayID = display.displayID;
    if (display.hasMode) {
        d.pointWidth = display.modePointWidth;
        d.pointHeight = display.modePointHeight;
        d.pixelWidth = display.modePixelWidth;
        d.pixelHeight = display.modePixelHeight;
    } else {
        // Without a readable mode, points and pixels are both the display's own size, so the scale
        // below comes out as 1.
        d.pointWidth = d.pixelWidth = display.width;
        d.pointHeight = d.pixelHeight = display.height;
    }
    // std::round takes halves away from zero.
    d.originX = static_cast<std::int64_t>(std::round(display.boundsX));
    d.originY = static_cast<std::int64_t>(std::round(display.boundsY));
    // A 2880-pixel mode over 1440 points gives 2. A zero point width gives 1 instead of a division
    // by zero.
    d.scale = d.pointWidth > 0 ? static_cast<double>(d.pixelWidth) / static_cast<double>(d.pointWidth) : 1.0;
    // Position 0 of an external display gives "Écran externe 1".
    d.name = display.builtIn ? std::string("Écran intégré") : "Écran externe " + std::to_string(position + 1);
    return d;
}

}  // namespace aidra
