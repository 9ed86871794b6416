#pragma once
#include <array>
#include <chrono>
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

    // A ceiling the host received, each value held between the lowest and the highest level
    // (the levels rise in both values).
    static SetQualityPayload withinLevels(SetQualityPayload ceiling);

    QualityMode mode = QualityMode::automatic;
    int level = 1;
    double healthy = 0;    // seconds
    double congested = 0;  // seconds
    double baselineRtt = std::numeric_limits<double>::infinity();  // milliseconds

    void setMode(QualityMode newMode);

    // rtt: none before the first answer; elapsed: since the previous step.
    SetQualityPayload update(std::optional<std::chrono::milliseconds> rtt, std::int64_t counter, std::int64_t dropped,
                             bool background, std::chrono::duration<double> elapsed);
};

}  // namespace aidra
