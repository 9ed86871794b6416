/*
 * Tests StatsMeter, which counts frames, bytes and drops since a window start and turns them into
 * bitrate and frames per second at each sample. It also tests StatsReporter, which samples every
 * second on an executor and passes a StatsPayload to a callback. That payload holds the round
 * trip, the queued bytes, the rates and the drops. ManualExecutor advances virtual time, so when
 * timers fire can be checked to the millisecond. The reporter tests cover restarting on a second
 * start, stopping, release, callbacks that call back in, and records from other threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/dispatch/ManualExecutor.hpp"
#include "core/host/StatsReporter.hpp"

namespace aidra {
namespace {

using namespace std::chrono_literals;
using Ms = StatsReporter::Milliseconds;

TEST(StatsMeter, RatesOverTheWindowRoundedHalfAwayFromZero) {
    const TimePoint t0{};
    struct Case {
        Duration window;
        std::vector<std::int64_t> frames;
        std::int64_t bitrate, fps;
    };
    // Rates are counts divided by the window in seconds, with bits being bytes times 8: one byte
    // in 0.5 s gives 16 b/s and 2 frames/s. A zero or negative window yields zeros.
    const std::vector<Case> cases{
        {1s, std::vector<std::int64_t>(30, 250'000 / 30), 30 * (250'000 / 30) * 8, 30},
        {500ms, std::vector<std::int64_t>(7, 0), 0, 14},
        {500ms, {1}, 16, 2},
        {3s, {1}, 3, 0},      // 2.67 b/s, 0.33 i/s
        {400ms, {1}, 20, 3},  // 2.5 i/s rounds up
        {0s, {5000, 5000}, 0, 0},
        {-1s, {5000}, 0, 0},
    };
    for (const auto& c : cases) {
        StatsMeter meter(t0);
        for (auto bytes : c.frames) meter.recordFrame(bytes);
        const StatsPayload p = meter.sample(7, 99, t0 + c.window);
        EXPECT_EQ(p, StatsPayload::make(7, 99, c.bitrate, c.fps, 0, true))
            << std::chrono::duration<double>(c.window).count() << " s, " << c.frames.size() << " frames";
        // The window restarts at the sample, even when it had no length.
        EXPECT_EQ(meter.windowStart, t0 + c.window);
        // Taking a sample also clears the frame, byte and drop counters.
        EXPECT_EQ(meter.frames + meter.bytes + meter.dropped, 0);
    }
    StatsMeter exact(t0);
    // 10 × 8334 + 20 × 8333 = 250,000 bytes, and times 8 that is exactly 2,000,000 b/s.
    for (int i = 0; i < 30; ++i) exact.recordFrame(i < 10 ? 8334 : 8333);  // 250,000 bytes
    EXPECT_EQ(exact.sample(0, 0, t0 + 1s).bitrate, 2'000'000);
}

struct ReporterFixture : ::testing::Test {
    std::shared_ptr<ManualExecutor> queue = std::make_shared<ManualExecutor>();
    std::atomic<std::int64_t> queued{0};
    // The queued-byte count is read through the atomic, which the test sets from its own thread.
    std::shared_ptr<StatsReporter> reporter = StatsReporter::make(queue, [this] { return queued.load(); });
    std::vector<StatsPayload> samples;

    void SetUp() override {
        reporter->setOnSample([this](const StatsPayload& p) { samples.push_back(p); });
    }
};

TEST_F(ReporterFixture, FirstSampleOneSecondAfterStartThenEverySecondUntilStop) {
    reporter->start();
    // Nothing at 999 ms and one sample at 1000 ms, so the first sample lands exactly one second
    // after start.
    queue->advance(999ms);
    EXPECT_TRUE(samples.empty()) << "not at once";
    queue->advance(1ms);
    ASSERT_EQ(samples.size(), 1u);
    queue->advance(3s);
    EXPECT_EQ(samples.size(), 4u);
    reporter->stop();
    queue->advance(5s);
    EXPECT_EQ(samples.size(), 4u);
    // Stopping the reporter leaves no timer behind.
    EXPECT_EQ(queue->pendingTimers(), 0u);
}

TEST_F(ReporterFixture, ASecondStartRestartsTheWindowAndNeverDoublesTheRate) {
    reporter->start();
    queue->advance(600ms);
    reporter->recordFrame(1000);  // discarded by the restart
    // The restart drops the 1000 bytes already counted and schedules from now, so the first sample
    // falls 600 + 400 ms later. By then it holds only 500 bytes: 4000 b/s and 1 frame/s. One
    // pending timer shows the first start's timer was replaced.
    reporter->start();
    queue->advance(600ms);
    EXPECT_TRUE(samples.empty());
    reporter->recordFrame(500);
    queue->advance(400ms);
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].fps, 1);
    EXPECT_EQ(samples[0].bitrate, 4000);
    queue->advance(10s);
    EXPECT_EQ(samples.size(), 11u);
    EXPECT_EQ(queue->pendingTimers(), 1u);
}

TEST_F(ReporterFixture, RoundTripQueueAndDropsInEachSample) {
    reporter->start();
    queue->advance(1s);
    EXPECT_EQ(samples.back().rttMS, 0) << "never measured";
    // Rounded half away from zero: 12.5 gives 13, 12.49 gives 12 and 0.5 gives 1.
    const std::vector<std::pair<double, std::int64_t>> rtts{{12.5, 13}, {12.49, 12}, {0.5, 1}, {80.0, 80}};
    for (const auto& [rtt, rounded] : rtts) {
        reporter->setRTT(Ms(rtt));
        queue->advance(1s);
        EXPECT_EQ(samples.back().rttMS, rounded) << rtt;
    }
    queued = 4096;
    reporter->recordDropped(2);
    reporter->recordFrame(1);
    queue->advance(1s);
    // The round trip stays at the last value set (80), one byte gives 8 b/s, and both drops
    // appear.
    EXPECT_EQ(samples.back(), StatsPayload::make(80, 4096, 8, 1, 2, true));
    queue->advance(1s);
    EXPECT_EQ(samples.back(), StatsPayload::make(80, 4096, 0, 0, 0, true)) << "drops counted once";
}

TEST_F(ReporterFixture, SampleCallbackMayCallBackIn) {
    reporter->setOnSample([this](const StatsPayload& p) {
        samples.push_back(p);
        // Bytes recorded inside the callback fall in the next window: 125 × 8 = 1000 b/s. Stopping
        // from the third call leaves no timer.
        reporter->recordFrame(125);
        if (samples.size() == 3) reporter->stop();
    });
    reporter->start();
    queue->advance(5s);
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples[1].bitrate, 1000);
    EXPECT_EQ(queue->pendingTimers(), 0u);
}

TEST_F(ReporterFixture, ReleasedReporterNeverSamplesAgain) {
    reporter->start();
    queue->advance(1s);
    // A timer still pending for the released reporter delivers nothing.
    reporter.reset();
    queue->advance(5s);
    EXPECT_EQ(samples.size(), 1u);
}

// Frames, drops and round trips come from other threads while samples are taken.
TEST_F(ReporterFixture, RecordsFromOtherThreadsAreCountedOnce) {
    reporter->start();
    std::atomic<bool> go{false};
    std::vector<std::thread> producers;
    for (int t = 0; t < 4; ++t)
        producers.emplace_back([&, t] {
            while (!go) std::this_thread::yield();
            for (int i = 0; i < 500; ++i) {
                reporter->recordFrame(10);
                if (i % 100 == 0) reporter->recordDropped(1);
                reporter->setRTT(Ms(t));
            }
        });
    go = true;
    // Samples are taken every 100 ms of virtual time while the producers run; the final one-second
    // advance collects whatever is left.
    for (int i = 0; i < 20; ++i) queue->advance(100ms);
    for (auto& p : producers) p.join();
    queue->advance(1s);
    std::int64_t frames = 0, bytes = 0, dropped = 0;
    for (const auto& s : samples) {
        frames += s.fps;  // each window lasts one second
        bytes += s.bitrate / 8;
        dropped += s.dropped;
    }
    // 4 threads × 500 frames = 2000 frames, × 10 bytes = 20,000 bytes, and drops at i = 0, 100,
    // 200, 300 and 400 give 5 per thread, or 20 in all.
    EXPECT_EQ(frames, 2000);
    EXPECT_EQ(bytes, 20'000);
    EXPECT_EQ(dropped, 20);
}

}  // namespace
}  // namespace aidra
