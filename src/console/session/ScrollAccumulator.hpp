#pragma once
#include <cstdint>

namespace aidra {

// Whole scroll steps from the platform's scrolling deltas, fractional on a trackpad,
// the remainder carried from one event to the next. One per remote display view,
// never reset.
struct ScrollAccumulator {
    struct Steps {
        std::int16_t x = 0;
        std::int16_t y = 0;
        friend bool operator==(const Steps&, const Steps&) = default;
    };

    // Precise deltas (trackpads) count 40 units to the step, others one.
    static constexpr double preciseFactor = 0.025;

    double restX = 0;  // strictly between -1 and 1 after each add, with the sign of the total
    double restY = 0;

    // A delta that is infinite or not a number counts as 0. Steps beyond the 16-bit range
    // are dropped, not carried.
    Steps add(bool precise, double dx, double dy);

    friend bool operator==(const ScrollAccumulator&, const ScrollAccumulator&) = default;
};

}  // namespace aidra
