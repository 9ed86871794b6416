#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/video/FrameDecimator.hpp"

namespace aidra {
namespace {

using S = FrameDecimator::Seconds;

TEST(FrameDecimator, AcceptsOnceNinetyEightPercentOfTheIntervalHasPassed) {
    FrameDecimator d(30);
    const std::vector<std::pair<double, bool>> sequence{
        {0.000, true}, {0.020, false}, {0.033, true}, {0.060, false}, {0.066, true}};
    for (auto [t, accepted] : sequence) EXPECT_EQ(d.accept(S(t)), accepted) << "at " << t;
    EXPECT_EQ(d.lastAccepted(), 0.066);
}

TEST(FrameDecimator, UnknownAndBackwardTimesPass) {
    FrameDecimator d(30);
    EXPECT_TRUE(d.accept(S(10.0)));
    EXPECT_TRUE(d.accept(S(9.0)));  // time went back
    EXPECT_EQ(d.lastAccepted(), 9.0);
    EXPECT_FALSE(d.accept(S(9.01)));

    // Not a number passes and forgets the last time, so the next frame passes too.
    EXPECT_TRUE(d.accept(S(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_FALSE(d.lastAccepted());
    EXPECT_TRUE(d.accept(S(9.011)));
    EXPECT_TRUE(d.accept(S(std::numeric_limits<double>::infinity())));
    EXPECT_TRUE(d.accept(std::nullopt));
    EXPECT_TRUE(d.accept(S(9.012)));
}

TEST(FrameDecimator, RatesBelowOneCountAsOne) {
    FrameDecimator d(0);
    EXPECT_EQ(d.maxFPS(), 1);
    EXPECT_TRUE(d.accept(S(1.0)));
    EXPECT_FALSE(d.accept(S(1.97)));
    EXPECT_TRUE(d.accept(S(1.98)));
    d.setMaxFPS(-5);
    EXPECT_EQ(d.maxFPS(), 1);
    // A huge rate from a peer lets every increasing time through without trouble.
    d.setMaxFPS(std::numeric_limits<std::int64_t>::max());
    EXPECT_TRUE(d.accept(S(1.9800001)));
    // Nanosecond presentation times convert directly.
    FrameDecimator n(60);
    EXPECT_TRUE(n.accept(std::optional<std::chrono::nanoseconds>(std::chrono::seconds(5))));
    EXPECT_FALSE(n.accept(std::optional<std::chrono::nanoseconds>(std::chrono::milliseconds(5'010))));
}

}  // namespace
}  // namespace aidra
