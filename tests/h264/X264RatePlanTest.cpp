/*
 * Checks x264RatePlan on a 64 × 64 configuration case by case. The cases keep peer rates between
 * 100 kbit/s and 200 Mbit/s and between 1 and 240 fps, and scale the per-frame budget by the
 * opened rate over the requested one (1 Mbit/s at 15 fps, opened at 30, gives 2,000). The last
 * field is half a second of the clamped rate.
 */
#include <gtest/gtest.h>

#include <limits>

#include "media/h264/X264Backend.hpp"

namespace aidra {
namespace {

TEST(X264RatePlan, PeerValuesAreClampedAndTheBudgetFollowsTheFrameRate) {
    constexpr auto big = std::numeric_limits<std::int64_t>::max();
    constexpr auto small = std::numeric_limits<std::int64_t>::min();
    struct Case {
        std::int64_t bitrate, fps;
        int openFPS;
        X264RatePlan plan;
    };
    const std::vector<Case> cases{
        {1'000'000, 30, 30, {30, 1'000, 1'000, 500}},
        {1'000'000, 15, 30, {15, 2'000, 2'000, 500}},    // half the frames: twice the bits each
        {4'000'000, 60, 30, {60, 2'000, 2'000, 2'000}},  // more frames than opened for
        {0, 0, 30, {1, 3'000, 3'000, 50}},               // 100 kbit/s at 1 fps
        {small, small, 30, {1, 3'000, 3'000, 50}},
        {big, big, 30, {240, 25'000, 25'000, 100'000}},  // 200 Mbit/s at 240 fps
        {big, 1, 240, {1, 48'000'000, 48'000'000, 100'000}},
        {1'500, 30, 30, {30, 100, 100, 50}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(x264RatePlan({64, 64, c.bitrate, c.fps}, c.openFPS), c.plan) << c.bitrate << " at " << c.fps;
    }
}

}  // namespace
}  // namespace aidra
