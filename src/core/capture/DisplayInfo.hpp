#pragma once
#include <cstdint>
#include <string>

#include "core/session/DisplayDescriptor.hpp"

namespace aidra {

// One display the host can share.
struct DisplayInfo {
    // Position in this host's list; 255 is the virtual display of all screens.
    std::int64_t id = 0;
    // The platform's identifier of the display (X11: the RandR output, or the root window
    // when the server lists no monitor); 0 for the virtual display.
    std::uint32_t cgDisplayID = 0;
    std::int64_t pixelWidth = 0;
    std::int64_t pixelHeight = 0;
    std::int64_t pointWidth = 0;
    std::int64_t pointHeight = 0;
    // Top-left corner in the global display space, in points, y growing downwards.
    std::int64_t originX = 0;
    std::int64_t originY = 0;
    double scale = 1;  // pixels per point horizontally
    std::string name;  // French, shown to the viewer

    friend bool operator==(const DisplayInfo&, const DisplayInfo&) = default;

    DisplayDescriptor descriptor() const;

    // What the platform tells of one display, before it becomes a record.
    struct Platform {
        std::uint32_t displayID = 0;
        // The current mode's sizes; absent when the mode cannot be read, and the display's
        // own size then serves for both.
        bool hasMode = false;
        std::int64_t modePointWidth = 0, modePointHeight = 0, modePixelWidth = 0, modePixelHeight = 0;
        std::int64_t width = 0, height = 0;
        double boundsX = 0, boundsY = 0;  // origin in global points
        bool builtIn = false;
    };
    // The record of the display at `position` (0-based) of the shareable list.
    static DisplayInfo make(const Platform& display, std::int64_t position);
};

}  // namespace aidra
