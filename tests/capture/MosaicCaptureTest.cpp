/*
 * Tests MosaicCapture, which starts one fake capture per display, composes their latest images
 * into a single canvas on a ManualExecutor, and emits canvases at most once per frame interval.
 * The fixture places a 1440 × 900 display at scale 2 beside a 1920 × 1080 one in a 1920-wide
 * layout, and it collects both the emitted canvases and the failures. The tests drive time by hand
 * with runUntilIdle and advance.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/capture/CaptureError.hpp"
#include "core/capture/MosaicCaptureError.hpp"
#include "core/dispatch/ManualExecutor.hpp"
#include "media/mosaic/MosaicCapture.hpp"
#include "support/FakeMediaCapture.hpp"

namespace aidra {
namespace {

using testing::FakeCaptureFactory;
using namespace std::chrono_literals;

// Opaque colours in the 0xAARRGGBB form that pixelAt rebuilds.
constexpr std::uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00;

// Pixel size is point size times scale, truncated, so 1440 × 900 at 2.0 becomes 2880 × 1800; the
// display ID is the index plus 10.
DisplayInfo display(std::int64_t id, std::int64_t w, std::int64_t h, double scale, std::int64_t x, std::int64_t y) {
    return DisplayInfo{id, static_cast<std::uint32_t>(id + 10), static_cast<std::int64_t>(static_cast<double>(w) * scale),
                       static_cast<std::int64_t>(static_cast<double>(h) * scale), w, h, x, y, scale, "écran"};
}

std::uint32_t pixelAt(const CapturedFrame& f, int x, int y) {
    const std::uint8_t* p = (f.pixels.get() + y * f.stride) + x * 4;
    // Bytes are read as B, G, R, A in memory and reassembled with byte 3 as the high byte.
    return (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
}

// The fake captures complete their start synchronously unless held, so the callback must already
// have run when start returns.
std::exception_ptr startResult(MediaCapture& c) {
    std::optional<std::exception_ptr> result;
    c.start([&](std::exception_ptr e) { result = e; });
    EXPECT_TRUE(result) << "the start did not complete";
    return result.value_or(nullptr);
}

// Rethrows the stored error and returns it as E; an exception of any other type escapes from the
// call and fails the test.
template <class E>
E errorOf(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const E& error) {
        return error;
    }
    throw std::logic_error("other error");
}

struct MosaicFixture : ::testing::Test {
    std::shared_ptr<ManualExecutor> queue = std::make_shared<ManualExecutor>();
    FakeCaptureFactory fakes;
    std::vector<CapturedFrame> frames;
    std::vector<std::exception_ptr> failures;
    std::vector<DisplayInfo> displays{display(0, 1440, 900, 2.0, 0, 0), display(1, 1920, 1080, 1.0, 1440, 0)};

    std::shared_ptr<MosaicCapture> make(std::int64_t maxFPS = 30) {
        return MosaicCapture::make(
            *MosaicLayout::make(displays, 1920), displays, maxFPS, [this](const CapturedFrame& f) { frames.push_back(f); },
            [this](std::exception_ptr e) { failures.push_back(e); }, queue, fakes.factory());
    }
};

// Each capture asks for the even size just below its tile, 823 × 513 becoming 822 × 512 and 1097 ×
// 616 becoming 1096 × 616, at the mosaic's 24 fps.
TEST_F(MosaicFixture, EachDisplayIsCapturedAtItsTileSize) {
    auto mosaic = make(24);
    ASSERT_EQ(fakes.made->size(), 2u);
    EXPECT_EQ(fakes[0].display, displays[0]);
    EXPECT_EQ(fakes[0].options, (CaptureOptions{24, 822, 512, true, 5}));  // tile 823 × 513
    EXPECT_EQ(fakes[1].options, (CaptureOptions{24, 1096, 616, true, 5}));  // tile 1097 × 616
}

TEST_F(MosaicFixture, GoldenCanvasOfTwoDisplays) {
    auto mosaic = make();
    EXPECT_EQ(startResult(*mosaic), nullptr);
    EXPECT_TRUE(fakes[0].running && fakes[1].running);

    fakes[0].deliver(kRed);
    queue->runUntilIdle();
    EXPECT_TRUE(frames.empty()) << "nothing before every display has delivered once";
    fakes[1].deliver(kBlue);
    queue->runUntilIdle();
    ASSERT_EQ(frames.size(), 1u);

    const CapturedFrame& canvas = frames[0];
    // The canvas is as wide as the layout and as tall as the taller tile, 616.
    ASSERT_EQ(canvas.width, 1920);
    ASSERT_EQ(canvas.height, 616);
    // The canvas is stamped with the executor's clock at composition.
    EXPECT_EQ(canvas.pts, queue->now().time_since_epoch());
    // The first tile (0, 103, 823, 513) counts from the bottom: rows 0 to 512 at the top,
    // black below; the second tile fills x 823 to 1919 on every row. Images a pixel off their
    // tile's size are drawn unfiltered, so every colour is exact.
    int wrong = 0;
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x) {
            const std::uint32_t expected = x >= 823 ? kBlue : y < 513 ? kRed : 0xFF000000;
            wrong += pixelAt(canvas, x, y) != expected;
        }
    // Counting mismatches keeps the check over all 1920 × 616 pixels to a single expectation.
    EXPECT_EQ(wrong, 0);
}

// At 10 fps the interval is 100 ms; fifty rounds 20 ms apart span one second, so exactly ten
// canvases may come out.
TEST_F(MosaicFixture, AtMostOneCanvasPerFrameInterval) {
    std::vector<Duration> times;
    auto mosaic = MosaicCapture::make(
        *MosaicLayout::make(displays, 1920), displays, 10, [&](const CapturedFrame& f) { times.push_back(*f.pts); },
        [](std::exception_ptr) {}, queue, fakes.factory());
    ASSERT_EQ(startResult(*mosaic), nullptr);
    for (int step = 0; step < 50; ++step) {  // both displays every 20 ms for one second
        fakes[0].deliver(kRed);
        fakes[1].deliver(step % 2 ? kBlue : kGreen);
        queue->runUntilIdle();
        queue->advance(20ms);
    }
    ASSERT_EQ(times.size(), 10u);
    for (std::size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], 100ms);
}

// After 200 ms only the second display sends a new image; the next canvas keeps red at (10, 10) in
// the first tile and shows green at x 1000, which lies past 823 in the second tile.
TEST_F(MosaicFixture, ADisplayThatStopsUpdatingKeepsItsLastImage) {
    auto mosaic = make(10);
    ASSERT_EQ(startResult(*mosaic), nullptr);
    fakes[0].deliver(kRed);
    fakes[1].deliver(kBlue);
    queue->runUntilIdle();
    queue->advance(200ms);
    fakes[1].deliver(kGreen);
    queue->runUntilIdle();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(pixelAt(frames[1], 10, 10), kRed);
    EXPECT_EQ(pixelAt(frames[1], 1000, 10), kGreen);
}

// The first display's capture, already started when the second one fails, is stopped once, and the
// start reports the second display's own error.
TEST_F(MosaicFixture, AFailedStartStopsTheCapturesAlreadyStarted) {
    auto mosaic = make();
    fakes[1].startError = std::make_exception_ptr(CaptureError::unknownDisplay(1));
    const auto error = startResult(*mosaic);
    EXPECT_EQ(errorOf<CaptureError>(error), CaptureError::unknownDisplay(1));
    EXPECT_EQ(fakes[0].stops, 1);
    EXPECT_FALSE(fakes[0].running);
}

TEST_F(MosaicFixture, StopDuringStartStopsEverythingAndTheStartReportsIt) {
    auto mosaic = make();
    fakes[0].holdStart = true;
    std::optional<std::exception_ptr> result;
    mosaic->start([&](std::exception_ptr e) { result = e; });
    EXPECT_FALSE(result);
    mosaic->stop();
    fakes[0].completeStart();
    ASSERT_TRUE(result);
    EXPECT_EQ(errorOf<MosaicCaptureError>(*result).kind(), MosaicCaptureError::Kind::stopped);
    // The second capture was never started, so the starts run one after another rather than all at
    // once.
    EXPECT_EQ(fakes[1].starts, 0);
    EXPECT_FALSE(fakes[0].running);

    // A stopped mosaic never starts again.
    EXPECT_EQ(errorOf<MosaicCaptureError>(startResult(*mosaic)).kind(), MosaicCaptureError::Kind::stopped);
}

TEST_F(MosaicFixture, ImagesInFlightAtStopAreIgnored) {
    auto mosaic = make();
    ASSERT_EQ(startResult(*mosaic), nullptr);
    // A second start on a running mosaic reports alreadyStarted.
    EXPECT_EQ(errorOf<CaptureError>(startResult(*mosaic)), CaptureError::alreadyStarted());
    fakes[0].deliver(kRed);
    fakes[1].deliver(kBlue);  // queued, not composed yet
    // Both images wait on the executor when stop runs, so nothing is composed from them
    // afterwards.
    mosaic->stop();
    queue->runUntilIdle();
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(fakes[0].stops, 1);
    EXPECT_EQ(fakes[1].stops, 1);
}

TEST_F(MosaicFixture, DisplayFailuresReachTheMosaicsHandler) {
    auto mosaic = make();
    ASSERT_EQ(startResult(*mosaic), nullptr);
    fakes[1].onFailure(std::make_exception_ptr(CaptureError::streamFailed("perdu")));
    // The failure arrives without the queue being run, so it is passed on at once.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(errorOf<CaptureError>(failures[0]), CaptureError::streamFailed("perdu"));
}

TEST_F(MosaicFixture, CanvasesHeldDownstreamDelayTheNextOne) {
    // At 1000 fps the 10 ms steps never hit the rate limit, so only the held canvases can hold
    // back output.
    auto mosaic = make(1000);
    ASSERT_EQ(startResult(*mosaic), nullptr);
    for (std::size_t i = 0; i < MosaicCapture::canvasCount + 1; ++i) {
        fakes[0].deliver(kRed);
        fakes[1].deliver(kBlue);
        queue->runUntilIdle();
        queue->advance(10ms);
    }
    // The frames vector keeps copies of every canvas, so all canvasCount buffers stay in use and
    // the extra round emits nothing, without reporting a failure.
    EXPECT_EQ(frames.size(), MosaicCapture::canvasCount);  // all held here
    EXPECT_TRUE(failures.empty());
    // Dropping one copy frees a canvas; a single new image from the first display then composes
    // one more canvas together with the second display's last image.
    frames.erase(frames.begin());
    fakes[0].deliver(kRed);
    queue->runUntilIdle();
    EXPECT_EQ(frames.size(), MosaicCapture::canvasCount);
}

}  // namespace
}  // namespace aidra
