#pragma once
#include <array>
#include <cstdint>
#include <limits>
#include <optional>

#include "core/session/QualityMode.hpp"
#include "core/session/SetQualityPayload.hpp"

namespace aidra {

// Turns the quality mode, the link's round trip, decoder drops and the window's
// background state into a bit-rate and frame-rate ceiling, once per statistics step.
// A plain value owned by one viewer session.
struct QualityController {
    static const std::array<SetQualityPayload, 3> levels;

    QualityMode mode = QualityMode::automatic;
    int level = 1;
    double healthy = 0;
    double congested = 0;
    double baselineRtt = std::numeric_limits<double>::infinity();

    void setMode(QualityMode newMode);

    // rtt in milliseconds (none before the first answer); elapsed in seconds since the previous step.
    SetQualityPayload update(std::optional<std::int64_t> rtt, std::int64_t counter, std::int64_t dropped,
                             bool background, double elapsed);
};

}  // namespace aidra
