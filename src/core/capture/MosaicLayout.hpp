#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "core/capture/DisplayInfo.hpp"
#include "core/session/DisplayDescriptor.hpp"

namespace aidra {

// Where every display lies on the one canvas that shows all screens at once.
struct MosaicLayout {
    static constexpr std::int64_t virtualDisplayID = 255;
    static constexpr std::int64_t heightCap = 2160;

    // In canvas pixels, origin at the bottom-left corner, y growing upwards.
    struct Rect {
        double x = 0, y = 0, width = 0, height = 0;
        // Minimum edges inside, maximum edges outside.
        bool contains(double px, double py) const;
        friend bool operator==(const Rect&, const Rect&) = default;
    };
    struct Tile {
        std::int64_t displayID = 0;
        Rect rect;
        friend bool operator==(const Tile&, const Tile&) = default;
    };

    std::int64_t width = 0, height = 0;            // canvas pixels, even, at least 2
    std::int64_t pointWidth = 0, pointHeight = 0;  // the union of all displays, in points
    std::int64_t originX = 0, originY = 0;         // its top-left corner in global points
    std::vector<Tile> tiles;                       // in the order of the displays given

    friend bool operator==(const MosaicLayout&, const MosaicLayout&) = default;

    // None unless 2 to 15 displays with a size, none numbered 255, and a width limit of at
    // least 2 pixels.
    static std::optional<MosaicLayout> make(const std::vector<DisplayInfo>& displays, std::int64_t maxWidth);

    // The virtual display "Tous les écrans", number 255.
    DisplayInfo displayInfo() const;
    DisplayDescriptor descriptor() const;
    // Whether a wire position (0 to 65535 across the canvas, y from the top) falls on a display.
    bool contains(std::uint16_t x, std::uint16_t y) const;
};

}  // namespace aidra
