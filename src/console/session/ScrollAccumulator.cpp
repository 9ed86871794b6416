/*
 * Each axis keeps its fractional remainder between events: trackpad deltas of 30 give 0.75, then
 * 1.5, which sends one step and keeps 0.5.
 */
#include "console/session/ScrollAccumulator.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace aidra {

namespace {

std::int16_t take(double& rest, double delta, double factor) {
    if (!std::isfinite(delta)) delta = 0;
    rest += factor * delta;
    // trunc rounds toward zero, so a negative total keeps a negative remainder.
    const double whole = std::trunc(rest);
    rest -= whole;
    using L = std::numeric_limits<std::int16_t>;
    return static_cast<std::int16_t>(std::clamp(whole, double(L::min()), double(L::max())));
}

}  // namespace

ScrollAccumulator::Steps ScrollAccumulator::add(bool precise, double dx, double dy) {
    const double factor = precise ? preciseFactor : 1.0;
    const std::int16_t x = take(restX, dx, factor);
    const std::int16_t y = take(restY, dy, factor);
    return {x, y};
}

}  // namespace aidra
