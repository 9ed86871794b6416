/*
 * Chooses one of three bit-rate and frame-rate levels at each statistics step. A background window
 * gives the lowest level, and a fixed mode gives its own level; both leave the counters as they
 * are. In the automatic mode, update adds the step's seconds to a congested or a healthy count. It
 * moves one level down after two congested seconds, or one level up after fifteen healthy ones.
 * setMode restarts at the middle level with both counts cleared.
 */
#include "core/session/QualityController.hpp"

#include <algorithm>
#include <cmath>

namespace aidra {

const std::array<SetQualityPayload, 3> QualityController::levels{{
    {750'000, 10},
    {2'000'000, 20},
    {4'000'000, 30},
}};

namespace {

constexpr double maxStepSeconds = 5;
constexpr double stepDownAfter = 2;
constexpr double stepUpAfter = 15;

// Balanced and automatic both map to the middle level.
int fixedLevel(QualityMode mode) {
    switch (mode) {
        case QualityMode::economy: return 0;
        case QualityMode::detail: return 2;
        case QualityMode::balanced:
        case QualityMode::automatic: break;
    }
    return 1;
}

}  // namespace

SetQualityPayload QualityController::withinLevels(SetQualityPayload ceiling) {
    ceiling.maxBitrate = std::clamp(ceiling.maxBitrate, levels.front().maxBitrate, levels.back().maxBitrate);
    ceiling.maxFPS = std::clamp(ceiling.maxFPS, levels.front().maxFPS, levels.back().maxFPS);
    return ceiling;
}

void QualityController::setMode(QualityMode newMode) {
    mode = newMode;
    level = 1;
    healthy = 0;
    congested = 0;
}

SetQualityPayload QualityController::update(std::optional<std::chrono::milliseconds> rtt, std::int64_t counter,
                                            std::int64_t dropped, bool background, std::chrono::duration<double> step) {
    const double elapsed = step.count();
    // A zero, negative or non-finite step counts as no time, and a step over five seconds counts
    // as five.
    const double d = (std::isfinite(elapsed) && elapsed > 0) ? std::min(elapsed, maxStepSeconds) : 0.0;

    double rttValue = 0;
    if (rtt) {
        rttValue = static_cast<double>(rtt->count());
        if (rtt->count() > 0) baselineRtt = std::min(baselineRtt, rttValue);
    }
    // The round trip counts as congested above the larger of two values: twice the lowest positive
    // sample, or that sample plus 150 ms. A 40 ms baseline gives 190 ms, and a 200 ms baseline
    // gives 400 ms. Before any positive sample the threshold is infinite.
    const double threshold = std::max(2 * baselineRtt, baselineRtt + 150);

    const bool isCongested = counter > 3 || (d > 0 && static_cast<double>(dropped) / d > 2) || rttValue > threshold;

    if (background) return levels[0];
    if (mode != QualityMode::automatic) return levels[static_cast<std::size_t>(fixedLevel(mode))];

    if (isCongested) {
        congested += d;
        healthy = 0;
        if (congested >= stepDownAfter) {
            level = std::max(level - 1, 0);
            congested = 0;
        }
    } else {
        congested = 0;
        // A gap longer than five seconds clears the healthy count instead of adding the capped
        // five seconds.
        if (elapsed > maxStepSeconds) {
            healthy = 0;
        } else {
            healthy += d;
            if (healthy >= stepUpAfter) {
                level = std::min(level + 1, 2);
                healthy = 0;
            }
        }
    }
    return levels[static_cast<std::size_t>(level)];
}

}  // namespace aidra
