// The frame sink and the newest-frame layer: which layer gets which image, the previews'
// throttle, the latest image for late layers, clearing, released layers; and the sink used
// from a decoder thread while layers come and go on the main one.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "console/session/FrameSink.hpp"
#include "console/session/NewestFrameLayer.hpp"
#include "core/dispatch/ManualExecutor.hpp"
#include "support/Waiter.hpp"

namespace aidra {
namespace {

using namespace std::chrono_literals;

// Records the presentation times it was shown and its removals.
struct RecordingLayer : DisplayLayer {
    std::vector<std::int64_t> shown;
    int removals = 0;
    void show(const DecodedFrame&, std::chrono::microseconds pts) override { shown.push_back(pts.count()); }
    void removeImage() override { ++removals; }
};

struct SinkTest : ::testing::Test {
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    TimePoint now = TimePoint{} + 1h;
    FrameSink sink{main, [this] { return now; }};
    DecodedFrame frame = DecodedFrame::allocate(16, 8);

    void push(std::int64_t pts) { sink.push(frame, std::chrono::microseconds(pts)); }
};

TEST_F(SinkTest, LiveLayersGetEveryImageAndLateLayersTheLatestAtOnce) {
    auto early = std::make_shared<RecordingLayer>();
    sink.attach(early, false);
    EXPECT_TRUE(early->shown.empty()) << "nothing to show before the first image";
    for (int i = 1; i <= 3; ++i) push(i);
    EXPECT_EQ(early->shown, (std::vector<std::int64_t>{1, 2, 3}));

    auto late = std::make_shared<RecordingLayer>();
    sink.attach(late, false);
    EXPECT_EQ(late->shown, (std::vector<std::int64_t>{3}));
    // Attached again: one entry still, the latest image once more.
    sink.attach(late, false);
    EXPECT_EQ(late->shown, (std::vector<std::int64_t>{3, 3}));
    EXPECT_EQ(sink.layerCount(), 2u);
    push(4);
    EXPECT_EQ(late->shown, (std::vector<std::int64_t>{3, 3, 4}));
}

TEST_F(SinkTest, PreviewsGetAtMostOneImageEveryFifthOfASecond) {
    push(0);
    auto preview = std::make_shared<RecordingLayer>();
    sink.attach(preview, true);
    EXPECT_EQ(preview->shown, (std::vector<std::int64_t>{0})) << "the latest image at once";
    // Images 0.15 s apart: the first one 0.2 s after the attachment, then every second one.
    for (int i = 1; i <= 6; ++i) {
        now += 150ms;
        push(i);
    }
    EXPECT_EQ(preview->shown, (std::vector<std::int64_t>{0, 2, 4, 6}));
    // Attached again as live, it keeps its preview flag.
    sink.attach(preview, false);
    now += 10ms;
    push(7);
    EXPECT_EQ(preview->shown.back(), 6);
}

TEST(FrameSinkPreviews, AnImageAPreviewSkippedReachesItOnceItsIntervalIsOver) {
    auto main = std::make_shared<ManualExecutor>();
    auto sink = std::make_shared<FrameSink>(main, [main] { return main->now(); });
    const DecodedFrame frame = DecodedFrame::allocate(16, 8);
    auto preview = std::make_shared<RecordingLayer>();
    sink->attach(preview, true);
    // Two images within the attachment's first interval, then the screen stays still.
    main->advance(50ms);
    sink->push(frame, 1us);
    main->advance(50ms);
    sink->push(frame, 2us);
    EXPECT_TRUE(preview->shown.empty());
    main->advance(99ms);
    EXPECT_TRUE(preview->shown.empty()) << "not before its interval is over";
    main->advance(1ms);
    EXPECT_EQ(preview->shown, (std::vector<std::int64_t>{2})) << "the newest of the skipped images, once";
    main->advance(1s);
    EXPECT_EQ(preview->shown, (std::vector<std::int64_t>{2}));
    // Its interval counts from that image: the next one within it waits again.
    sink->push(frame, 3us);
    EXPECT_EQ(preview->shown.size(), 2u) << "an interval after the catch-up it passes at once";
    main->advance(100ms);
    sink->push(frame, 4us);
    main->advance(100ms);
    EXPECT_EQ(preview->shown, (std::vector<std::int64_t>{2, 3, 4}));

    // A sink gone, or cleared, before the catch-up shows nothing more.
    main->advance(50ms);
    sink->push(frame, 5us);
    sink->clear();
    main->runUntilIdle();
    main->advance(1s);
    EXPECT_EQ(preview->shown.back(), 4);
    sink->push(frame, 6us);
    sink->push(frame, 7us);
    sink.reset();
    main->advance(1s);
    EXPECT_EQ(preview->shown.back(), 6);
}

TEST_F(SinkTest, ClearDropsTheLatestImageAndRemovesEveryPictureOnTheMainExecutor) {
    auto live = std::make_shared<RecordingLayer>();
    auto preview = std::make_shared<RecordingLayer>();
    sink.attach(live, false);
    sink.attach(preview, true);
    push(1);
    sink.clear();
    EXPECT_FALSE(sink.hasLatest());
    EXPECT_EQ(live->removals, 0) << "removed on the main executor only";
    main->runUntilIdle();
    EXPECT_EQ(live->removals, 1);
    EXPECT_EQ(preview->removals, 1);
    auto newcomer = std::make_shared<RecordingLayer>();
    sink.attach(newcomer, false);
    EXPECT_TRUE(newcomer->shown.empty());
    // A new stream fills it again.
    push(2);
    EXPECT_TRUE(sink.hasLatest());
    EXPECT_EQ(newcomer->shown, (std::vector<std::int64_t>{2}));
}

TEST_F(SinkTest, ReleasedAndDetachedLayersAreNeverTouched) {
    auto kept = std::make_shared<RecordingLayer>();
    auto released = std::make_shared<RecordingLayer>();
    sink.attach(released, false);
    sink.attach(kept, false);
    sink.clear();  // collected while alive, released before the main executor runs
    released.reset();
    main->runUntilIdle();
    EXPECT_EQ(kept->removals, 1);
    EXPECT_EQ(sink.layerCount(), 1u);

    sink.detach(kept.get());
    sink.detach(kept.get());  // not attached: only prunes
    push(3);
    EXPECT_TRUE(kept->shown.empty());
    EXPECT_EQ(sink.layerCount(), 0u);
}

TEST(NewestFrameLayer, WakesOncePerImageNotYetTakenAndKeepsOnlyTheNewest) {
    int wakes = 0;
    NewestFrameLayer layer([&] { ++wakes; });
    const DecodedFrame small = DecodedFrame::allocate(4, 4), large = DecodedFrame::allocate(8, 8);
    EXPECT_TRUE(layer.take().frame.empty());
    layer.show(small, 1us);
    layer.show(large, 2us);
    EXPECT_EQ(wakes, 1) << "one repaint asked for both";
    const auto first = layer.take();
    EXPECT_EQ(first.frame.width(), 8);
    layer.show(small, 3us);
    EXPECT_EQ(wakes, 2);
    const auto second = layer.take();
    EXPECT_NE(second.serial, first.serial);
    EXPECT_EQ(layer.take().serial, second.serial) << "a repaint without a new image converts nothing";
    layer.removeImage();
    EXPECT_EQ(wakes, 3);
    EXPECT_TRUE(layer.take().frame.empty());
    EXPECT_EQ(layer.received(), 3u);
}

// The decoder's thread pushes while the main thread attaches, detaches and paints.
TEST(FrameSinkThreads, PushesFromADecoderThreadWhileLayersComeAndGo) {
    auto main = std::make_shared<ManualExecutor>();
    FrameSink sink(main);
    std::atomic<int> wakes{0};
    auto live = std::make_shared<NewestFrameLayer>([&] { ++wakes; });
    sink.attach(live, false);
    std::atomic<bool> stop{false};
    std::thread decoder([&] {
        const DecodedFrame frame = DecodedFrame::allocate(32, 16);
        for (int i = 0; !stop; ++i) {
            sink.push(frame, std::chrono::microseconds(i));
            if (i % 50 == 0) sink.clear();
        }
    });
    // Until the decoder has pushed a good number of images (bounded in time).
    const auto deadline = std::chrono::steady_clock::now() + testing::kWait;
    for (int round = 0; (round < 300 || live->received() < 200) && std::chrono::steady_clock::now() < deadline;
         ++round) {
        auto preview = std::make_shared<NewestFrameLayer>([] {});
        sink.attach(preview, true);
        (void)live->take();
        if (round % 2) sink.detach(preview.get());
        main->runUntilIdle();
    }
    stop = true;
    decoder.join();
    main->runUntilIdle();
    EXPECT_GE(live->received(), 200u);
    EXPECT_GT(wakes.load(), 0);
    EXPECT_EQ(sink.layerCount(), 1u);
}

}  // namespace
}  // namespace aidra
