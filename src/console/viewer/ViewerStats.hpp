#pragma once
#include <cstdint>
#include <optional>

namespace aidra {

// One statistics window of a viewer session.
struct ViewerStats {
    std::int64_t bitrate = 0;  // bits per second received, framing and sealing included
    std::int64_t fps = 0;      // frames decoded per second
    std::optional<std::int64_t> rttMS;  // the last round trip; none before the first pong
    std::int64_t dropped = 0;  // frames the decoder dropped in the window

    friend bool operator==(const ViewerStats&, const ViewerStats&) = default;
};

}  // namespace aidra
