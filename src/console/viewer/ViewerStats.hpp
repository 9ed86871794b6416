#pragma once
#include <cstdint>
#include <optional>

namespace aidra {

// One statistics window of a viewer session, as the session window shows it.
struct ViewerStats {
    std::int64_t bitrate = 0;             // bits per second
    std::int64_t fps = 0;                 // decoded images per second
    std::optional<std::int64_t> rttMS;    // round trip, once measured
    std::int64_t dropped = 0;             // images the decoder dropped in the window

    friend bool operator==(const ViewerStats&, const ViewerStats&) = default;
};

}  // namespace aidra
