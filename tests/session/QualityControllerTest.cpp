#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>

#include "core/session/QualityController.hpp"

namespace aidra {
namespace {

const SetQualityPayload low{750'000, 10};
const SetQualityPayload mid{2'000'000, 20};
const SetQualityPayload high{4'000'000, 30};

// One measurement fed to update().
struct Step {
    std::optional<std::int64_t> rtt = std::nullopt;
    std::int64_t dropped = 0;
    bool background = false;
    double elapsed = 1;
    std::int64_t counter = 0;
};

SetQualityPayload feed(QualityController& q, const Step& s, int times = 1) {
    SetQualityPayload out;
    std::optional<std::chrono::milliseconds> rtt;
    if (s.rtt) rtt = std::chrono::milliseconds(*s.rtt);
    for (int i = 0; i < times; ++i)
        out = q.update(rtt, s.counter, s.dropped, s.background, std::chrono::duration<double>(s.elapsed));
    return out;
}

TEST(QualityControllerTest, NewControllerIsBalancedAndLevelsAreFixed) {
    QualityController q;
    EXPECT_EQ(q.mode, QualityMode::automatic);
    EXPECT_EQ(q.level, 1);
    EXPECT_TRUE(std::isinf(q.baselineRtt));
    EXPECT_EQ(feed(q, {}, 1), mid);
    EXPECT_EQ(QualityController::levels[0], low);
    EXPECT_EQ(QualityController::levels[2], high);
}

TEST(QualityControllerTest, FifteenHealthySecondsClimbOneLevel) {
    QualityController q;
    EXPECT_EQ(feed(q, {}, 14), mid);
    EXPECT_EQ(feed(q, {}), high);
    EXPECT_EQ(q.healthy, 0);
    EXPECT_EQ(feed(q, {}, 15), high);  // already at the top
    EXPECT_EQ(q.level, 2);
}

TEST(QualityControllerTest, DroppedFrameRateDecidesCongestion) {
    struct Case {
        std::int64_t dropped;
        double elapsed;
        bool congested;
    };
    const std::vector<Case> cases{
        {3, 1, true},    // 3 per second > 2
        {2, 1, false},   // exactly 2 per second is healthy
        {5, 2, true},    // 2.5 per second
        {4, 2, false},
        {100, 0, false},  // zero-length step skips the drop test
    };
    for (const auto& c : cases) {
        QualityController q;
        feed(q, {.dropped = c.dropped, .elapsed = c.elapsed});
        EXPECT_EQ(q.congested > 0 || q.level == 0, c.congested) << c.dropped << "/" << c.elapsed;
    }
}

TEST(QualityControllerTest, TwoCongestedSecondsDropOneLevelAndHealthClearsCongestion) {
    QualityController q;
    feed(q, {.dropped = 3});
    EXPECT_EQ(q.congested, 1);
    EXPECT_EQ(feed(q, {.dropped = 3}), low);
    EXPECT_EQ(q.congested, 0);
    EXPECT_EQ(feed(q, {.dropped = 3}, 2), low);  // floor at level 0

    QualityController r;
    feed(r, {.dropped = 3});
    feed(r, {});  // one healthy step clears the congestion time
    EXPECT_EQ(r.congested, 0);
    EXPECT_EQ(feed(r, {.dropped = 3}), mid);

    QualityController s;
    feed(s, {}, 10);
    feed(s, {.counter = 4});  // counter above 3 is congestion and clears the healthy time
    EXPECT_EQ(s.healthy, 0);
    EXPECT_EQ(s.congested, 1);
}

TEST(QualityControllerTest, StepLengthIsClampedAndStalledStepResetsHealth) {
    QualityController q;
    feed(q, {.dropped = 100, .elapsed = 7});  // counts 5 s of congestion: one level down at once
    EXPECT_EQ(q.level, 0);

    QualityController h;
    feed(h, {}, 10);
    EXPECT_EQ(h.healthy, 10);
    feed(h, {.elapsed = 7});
    EXPECT_EQ(h.healthy, 0);

    for (double bad : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        QualityController z;
        feed(z, {.elapsed = 1});
        feed(z, {.dropped = 50, .elapsed = bad});
        EXPECT_EQ(z.congested, 0) << bad;
        EXPECT_EQ(z.healthy, std::isinf(bad) ? 0 : 1) << bad;  // +inf is a stalled step
    }
}

TEST(QualityControllerTest, RoundTripAgainstBaselineThreshold) {
    struct Case {
        std::int64_t first;
        std::int64_t next;
        bool congested;
    };
    const std::vector<Case> cases{
        {40, 191, true},    // T = max(80, 190) = 190
        {40, 190, false},
        {200, 401, true},   // T = max(400, 350) = 400
        {200, 400, false},
    };
    for (const auto& c : cases) {
        QualityController q;
        feed(q, {.rtt = c.first});
        feed(q, {.rtt = c.next});
        EXPECT_EQ(q.congested > 0, c.congested) << c.first << " then " << c.next;
        EXPECT_EQ(q.baselineRtt, static_cast<double>(std::min(c.first, c.next)));
    }

    QualityController z;
    feed(z, {.rtt = 0});
    feed(z, {.rtt = -5});
    EXPECT_TRUE(std::isinf(z.baselineRtt));
    EXPECT_EQ(z.congested, 0);
    EXPECT_EQ(z.healthy, 2);

    QualityController n;  // no rtt: the baseline stays, 0 is compared
    feed(n, {.rtt = 40});
    feed(n, {});
    EXPECT_EQ(n.baselineRtt, 40);
    EXPECT_EQ(n.congested, 0);
}

TEST(QualityControllerTest, FixedModesIgnoreTheLink) {
    const std::vector<std::pair<QualityMode, SetQualityPayload>> modes{
        {QualityMode::economy, low}, {QualityMode::balanced, mid}, {QualityMode::detail, high}};
    for (const auto& [mode, ceiling] : modes) {
        QualityController q;
        q.setMode(mode);
        EXPECT_EQ(feed(q, {.rtt = 5000, .dropped = 100}, 5), ceiling);
        EXPECT_EQ(feed(q, {}, 20), ceiling);
        EXPECT_EQ(q.level, 1);
        EXPECT_EQ(q.congested, 0);
        EXPECT_EQ(q.healthy, 0);
    }
}

TEST(QualityControllerTest, BackgroundFreezesAutomaticStateAndForegroundReturnsIt) {
    QualityController q;
    feed(q, {}, 15);
    ASSERT_EQ(q.level, 2);
    feed(q, {}, 3);
    EXPECT_EQ(feed(q, {.dropped = 10, .background = true}, 10), low);
    EXPECT_EQ(q.level, 2);
    EXPECT_EQ(q.healthy, 3);
    EXPECT_EQ(q.congested, 0);
    EXPECT_EQ(feed(q, {.elapsed = 0}), high);

    for (QualityMode m : qualityMode::allCases) {
        QualityController b;
        b.setMode(m);
        EXPECT_EQ(feed(b, {.background = true}), low) << qualityMode::rawValue(m);
    }
}

TEST(QualityControllerTest, SetModeRestartsAtLevelOneButKeepsBaseline) {
    QualityController q;
    feed(q, {.rtt = 30}, 15);
    feed(q, {.dropped = 3});
    ASSERT_EQ(q.level, 2);
    q.setMode(QualityMode::automatic);
    EXPECT_EQ(q.level, 1);
    EXPECT_EQ(q.healthy, 0);
    EXPECT_EQ(q.congested, 0);
    EXPECT_EQ(q.baselineRtt, 30);
}

TEST(QualityModeTest, WordsRoundTrip) {
    const std::vector<std::tuple<QualityMode, std::string_view, std::string_view>> words{
        {QualityMode::automatic, "auto", "Automatique"},
        {QualityMode::economy, "economy", "Économie"},
        {QualityMode::balanced, "balanced", "Équilibré"},
        {QualityMode::detail, "detail", "Lisibilité"}};
    for (std::size_t i = 0; i < words.size(); ++i) {
        const auto& [mode, word, label] = words[i];
        EXPECT_EQ(qualityMode::allCases[i], mode);
        EXPECT_EQ(qualityMode::rawValue(mode), word);
        EXPECT_EQ(qualityMode::fromRawValue(word), mode);
        EXPECT_EQ(qualityMode::label(mode), label);  // the tests run in French
    }
    EXPECT_EQ(qualityMode::fromRawValue("Auto"), std::nullopt);
    EXPECT_EQ(qualityMode::fromRawValue(""), std::nullopt);
}

}  // namespace
}  // namespace aidra
