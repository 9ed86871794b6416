/*
 * Tests X11 screen capture against a private Xvfb server: a TestClient draws known pixels, an
 * X11ScreenCapture reads the display on an executor whose clock the test moves, and frames and
 * failures are collected through the capture's callbacks. The tests cover exact pixels with and
 * without shared memory, scaling, even output sizes, skipping unchanged screens, frame timestamps,
 * reads brought forward by drawing, the cap on frames held downstream, pointer drawing, and the
 * start, stop and failure rules. Helper functions compare colours with the alpha byte ignored, and
 * errorOf extracts typed capture errors.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/capture/CaptureError.hpp"
#include "core/dispatch/ManualExecutor.hpp"
#include "core/dispatch/SerialQueue.hpp"
#include "core/video/FrameDecimator.hpp"
#include "platform/x11/X11DisplayEnumerator.hpp"
#include "platform/x11/X11ScreenCapture.hpp"
#include "support/Waiter.hpp"
#include "support/XvfbServer.hpp"
#include "x11/X11TestClient.hpp"

namespace aidra {
namespace {

using namespace std::chrono_literals;
using testing::Pixels;
using testing::TestClient;
using testing::XvfbServer;

std::uint32_t rgbAt(const CapturedFrame& f, int x, int y) {
    // Frames are four bytes per pixel and stride bytes per row; bytes 2, 1 and 0 give red, green
    // and blue, so the bytes {0x99, 0x66, 0x33, a} read as 0x336699.
    const std::uint8_t* p = (f.pixels.get() + y * f.stride) + x * 4;
    return (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
}

// Pixels that differ from the expected ones, alpha left aside.
int mismatches(const CapturedFrame& f, const Pixels& expected) {
    int wrong = 0;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) wrong += rgbAt(f, x, y) != (expected[static_cast<std::size_t>(y) * f.width + x] & 0xFFFFFF);
    return wrong;
}

bool near(std::uint32_t a, std::uint32_t b, int tolerance) {
    // Compares each channel separately: 0x336699 and 0x35669A differ by 0, 2 and 1 per channel, so
    // they are near with a tolerance of 3.
    for (int shift : {0, 8, 16}) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (std::abs(d) > tolerance) return false;
    }
    return true;
}

template <class E>
std::optional<E> errorOf(std::exception_ptr e) {
    if (!e) return std::nullopt;
    try {
        std::rethrow_exception(e);
    } catch (const E& error) {
        return error;
    } catch (...) {
    }
    return std::nullopt;
}

// One display of the test's server captured on a manual executor: each advance of one frame
// interval runs one tick.
struct CaptureFixture {
    XvfbServer& server;
    std::shared_ptr<ManualExecutor> queue = std::make_shared<ManualExecutor>();
    std::vector<CapturedFrame> frames;
    std::vector<std::exception_ptr> failures;
    std::unique_ptr<X11ScreenCapture> capture;
    // Positional defaults; tests set width, height, showsCursor and queueDepth by name before
    // calling make.
    CaptureOptions options{30, std::nullopt, std::nullopt, false, 5};

    explicit CaptureFixture(XvfbServer& s) : server(s) {}

    DisplayInfo mainDisplay() { return X11DisplayEnumerator(server.display()).displays().at(0); }

    void make(DisplayInfo display, X11CaptureSettings settings = {}) {
        // The display name always comes from the test's server, whatever the settings say.
        settings.displayName = server.display();
        capture = std::make_unique<X11ScreenCapture>(
            display, options, settings, queue, [this](const CapturedFrame& f) { frames.push_back(f); },
            [this](std::exception_ptr e) { failures.push_back(e); });
    }
    std::optional<std::exception_ptr> start() {
        std::optional<std::exception_ptr> result;
        capture->start([&](std::exception_ptr e) { result = e; });
        // The start's completion runs as queued work, so a nullopt result means it never ran.
        queue->runUntilIdle();
        return result;
    }
    // Runs the ticks due now and after `n` more frame intervals.
    void ticks(int n) {
        // advance(0ms) runs the first tick, which falls due at once, before any interval passes.
        queue->advance(0ms);
        for (int i = 0; i < n; ++i) queue->advance(options.frameInterval());
    }
};

TEST(X11CaptureTest, FullSizeFrameIsExactlyWhatWasDrawn) {
    XvfbServer server({"-screen", "0", "800x600x24"});
    TestClient draw(server.display());
    const Pixels pattern = testing::noise(800, 600, 7);
    draw.put(0, 0, 800, 600, pattern);

    CaptureFixture f(server);
    f.make(f.mainDisplay());
    ASSERT_EQ(f.start(), std::exception_ptr());
    EXPECT_TRUE(f.capture->usesSharedMemory());
    f.ticks(0);
    ASSERT_EQ(f.frames.size(), 1u);
    EXPECT_EQ(f.frames[0].width, 800);
    EXPECT_EQ(f.frames[0].height, 600);
    EXPECT_EQ(mismatches(f.frames[0], pattern), 0);
    EXPECT_EQ(f.frames[0].pts, f.queue->now().time_since_epoch());
}

// A manual executor whose work runs `late` after it fell due, as on a busy machine.
class LateExecutor final : public Executor {
public:
    // Only now() is shifted: timers still fire on the inner clock, but work running then reads a
    // time that is late.
    void post(Work work) override { inner->post(std::move(work)); }
    std::shared_ptr<Timer> postAt(TimePoint deadline, Work work) override { return inner->postAt(deadline, std::move(work)); }
    TimePoint now() const override { return inner->now() + late; }
    bool isCurrent() const override { return inner->isCurrent(); }

    std::shared_ptr<ManualExecutor> inner = std::make_shared<ManualExecutor>();
    Duration late{};
};

TEST(X11CaptureTest, ATickThatRanLateStampsItsFrameWithItsDueTime) {
    XvfbServer server({"-screen", "0", "320x240x24"});
    TestClient draw(server.display());
    auto queue = std::make_shared<LateExecutor>();
    std::vector<std::optional<std::chrono::nanoseconds>> frames;  // their times only: the images go back at once
    const CaptureOptions options{30, std::nullopt, std::nullopt, false, 5};
    X11ScreenCapture capture(X11DisplayEnumerator(server.display()).displays().at(0), options,
                             X11CaptureSettings{server.display(), nullptr, true}, queue,
                             [&](const CapturedFrame& f) { frames.push_back(f.pts); }, nullptr);
    capture.start([](std::exception_ptr) {});
    queue->inner->runUntilIdle();
    // Every other tick runs 5 ms late; the screen changes before each one.
    FrameDecimator limit(30);
    for (int i = 0; i < 6; ++i) {
        // The colour alternates, so every tick has a change to send.
        draw.fill(0, 0, 320, 240, i % 2 ? 0x204080 : 0x806020);
        queue->late = i % 2 ? 0ms : 5ms;
        queue->inner->advance(i == 0 ? Duration::zero() : options.frameInterval());
        ASSERT_EQ(frames.size(), static_cast<std::size_t>(i + 1)) << "tick " << i;
        ASSERT_TRUE(frames.back());
        EXPECT_TRUE(limit.accept(std::chrono::duration_cast<FrameDecimator::Seconds>(*frames.back())))
            << "frame " << i << " looks closer than one interval to the last";
    }
    capture.stop();
}

TEST(X11CaptureTest, PlainReadsWhenTheServerHasNoSharedMemory) {
    // The MIT-SHM extension is disabled in this server, so the capture falls back to plain image
    // reads.
    XvfbServer server({"-screen", "0", "640x480x24", "-extension", "MIT-SHM"});
    TestClient draw(server.display());
    const Pixels pattern = testing::noise(640, 480, 11);
    draw.put(0, 0, 640, 480, pattern);

    CaptureFixture f(server);
    f.make(f.mainDisplay());
    ASSERT_EQ(f.start(), std::exception_ptr());
    EXPECT_FALSE(f.capture->usesSharedMemory());
    f.ticks(0);
    ASSERT_EQ(f.frames.size(), 1u);
    EXPECT_EQ(mismatches(f.frames[0], pattern), 0);
}

TEST(X11CaptureTest, ScaledFrameKeepsTheColoursOfLargeBlocks) {
    XvfbServer server({"-screen", "0", "1280x800x24"});
    TestClient draw(server.display());
    // 8 × 5 blocks of 160 × 160 pixels, each its own colour.
    auto colour = [](int bx, int by) { return std::uint32_t((bx * 31 + 7) << 16 | (by * 47 + 3) << 8 | ((bx + by) * 13 + 1)); };
    for (int by = 0; by < 5; ++by)
        for (int bx = 0; bx < 8; ++bx) draw.fill(bx * 160, by * 160, 160, 160, colour(bx, by));

    CaptureFixture f(server);
    // Half size both ways: each 160-pixel block becomes 80 pixels, and sampling at offset 40 reads
    // the block's centre, away from edges blended by scaling.
    f.options.width = 640;
    f.options.height = 400;
    f.make(f.mainDisplay());
    ASSERT_EQ(f.start(), std::exception_ptr());
    f.ticks(0);
    ASSERT_EQ(f.frames.size(), 1u);
    ASSERT_EQ(f.frames[0].width, 640);
    ASSERT_EQ(f.frames[0].height, 400);
    for (int by = 0; by < 5; ++by)
        for (int bx = 0; bx < 8; ++bx)
            EXPECT_TRUE(near(rgbAt(f.frames[0], bx * 80 + 40, by * 80 + 40), colour(bx, by), 3)) << bx << "," << by;
}

TEST(X11CaptureTest, OddDisplaySizesGiveEvenFrames) {
    XvfbServer server({"-screen", "0", "1441x901x24"});
    CaptureFixture f(server);
    const DisplayInfo display = f.mainDisplay();
    EXPECT_EQ(display.pixelWidth, 1441);
    f.make(display);
    // The output size is known before start: 1441 × 901 rounds down to 1440 × 900.
    EXPECT_EQ(f.capture->outputSize(), (FrameSize{1440, 900}));
    ASSERT_EQ(f.start(), std::exception_ptr());
    f.ticks(0);
    ASSERT_EQ(f.frames.size(), 1u);
    EXPECT_EQ(f.frames[0].width, 1440);
    EXPECT_EQ(f.frames[0].height, 900);
}

TEST(X11CaptureTest, AnUnchangedScreenSendsNothingNew) {
    XvfbServer server({"-screen", "0", "640x480x24"});
    TestClient draw(server.display());
    draw.fill(0, 0, 640, 480, 0x336699);
    CaptureFixture f(server);
    f.make(f.mainDisplay());
    ASSERT_EQ(f.start(), std::exception_ptr());
    // Five more intervals over an unchanged screen send nothing after the first frame.
    f.ticks(5);
    EXPECT_EQ(f.frames.size(), 1u) << "only the first frame";

    // A 4 × 4 red square at (10, 10), so pixel (11, 11) lies inside it.
    draw.fill(10, 10, 4, 4, 0xFF0000);
    f.ticks(1);
    ASSERT_EQ(f.frames.size(), 2u);
    EXPECT_EQ(rgbAt(f.frames[1], 11, 11), 0xFF0000u);
    f.ticks(3);
    EXPECT_EQ(f.frames.size(), 2u);

    draw.warp(300, 300);  // the pointer is not drawn: moving it changes nothing
    f.ticks(2);
    EXPECT_EQ(f.frames.size(), 2u);

    f.capture->refresh();  // the receiver could not take the last one: the same screen again
    f.ticks(2);
    ASSERT_EQ(f.frames.size(), 3u);
    EXPECT_EQ(rgbAt(f.frames[2], 11, 11), 0xFF0000u);
}

// A manual executor that tells when another thread posted work to it.
class WatchedExecutor final : public Executor {
public:
    void post(Work work) override {
        // Counts each post under the waiter's mutex, so a thread waiting on the count sees the
        // update.
        inner->post(std::move(work));
        waiter.update([&] { ++posted; });
    }
    std::shared_ptr<Timer> postAt(TimePoint deadline, Work work) override { return inner->postAt(deadline, std::move(work)); }
    TimePoint now() const override { return inner->now(); }
    bool isCurrent() const override { return inner->isCurrent(); }
    // Waits for a post after the `seen`-th, then runs what is due without moving time.
    bool runAfterPost(int seen) {
        // Returns false when the wait gives up without a new post.
        if (!waiter.until([&] { return posted > seen; })) return false;
        // Runs the posted work at the current time, so a read brought forward by drawing happens
        // without the clock moving.
        inner->advance(0ms);
        return true;
    }

    std::shared_ptr<ManualExecutor> inner = std::make_shared<ManualExecutor>();
    testing::Waiter waiter;
    int posted = 0;  // under waiter's mutex
};

TEST(X11CaptureTest, DrawingBringsTheNextReadForwardButNeverCloserThanOneInterval) {
    XvfbServer server({"-screen", "0", "640x480x24"});
    TestClient draw(server.display());
    auto queue = std::make_shared<WatchedExecutor>();
    std::vector<std::chrono::nanoseconds> frames;
    const CaptureOptions options{30, std::nullopt, std::nullopt, false, 5};
    const Duration interval = options.frameInterval();
    X11ScreenCapture capture(X11DisplayEnumerator(server.display()).displays().at(0), options,
                             X11CaptureSettings{server.display(), nullptr, true}, queue,
                             [&](const CapturedFrame& f) { frames.push_back(*f.pts); }, nullptr);
    capture.start([](std::exception_ptr) {});
    queue->inner->advance(0ms);
    queue->inner->advance(interval);  // a still tick: the next is two intervals after the first frame
    ASSERT_EQ(frames.size(), 1u);
    // The first frame's time is the reference for the stamps below.
    const TimePoint first{frames[0]};

    auto posted = [&] {
        std::lock_guard lk(queue->waiter.mutex());
        return queue->posted;
    };
    // The count is taken before drawing, so only posts made after this draw are waited for.
    int seen = posted();
    draw.fill(10, 10, 4, 4, 0xFF0000);
    ASSERT_TRUE(queue->runAfterPost(seen));
    ASSERT_EQ(frames.size(), 2u) << "read at once, without waiting for the tick";
    // The frame read at once is stamped with the current time, one interval after the first frame.
    EXPECT_EQ(TimePoint(frames[1]), first + interval);

    seen = posted();
    draw.fill(20, 20, 4, 4, 0x00FF00);
    ASSERT_TRUE(queue->runAfterPost(seen));
    // The second change comes less than one interval after the last frame, so its read waits for
    // the next tick.
    EXPECT_EQ(frames.size(), 2u) << "one interval after the last frame at the soonest";
    queue->inner->advance(interval);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(TimePoint(frames[2]), first + 2 * interval);
    capture.stop();
}

TEST(X11CaptureTest, DrawingGoingOnWhileATickReadsIsNeverLost) {
    XvfbServer server({"-screen", "0", "640x480x24"});
    auto queue = std::make_shared<ManualExecutor>();
    std::optional<std::uint32_t> lastCorner;  // the bottom-right pixel of the newest frame: the last strip drawn
    const CaptureOptions options{30, std::nullopt, std::nullopt, true, 5};
    X11ScreenCapture capture(X11DisplayEnumerator(server.display()).displays().at(0), options,
                             X11CaptureSettings{server.display(), nullptr, true, false}, queue,
                             [&](const CapturedFrame& f) { lastCorner = rgbAt(f, f.width - 1, f.height - 1); }, nullptr);
    capture.start([](std::exception_ptr) {});
    queue->advance(0ms);

    // Whole-screen fills in strips, one after the other, while the ticks read.
    std::atomic<bool> drawing{true};
    std::uint32_t last = 0;
    std::thread painter([&] {
        TestClient draw(server.display());
        for (std::uint32_t i = 1; i <= 300; ++i) {
            // The colour depends on i; the last one is kept to compare with the newest frame once
            // the painter has been joined.
            last = 0x010203 * (i % 80) + 0x100000;
            draw.fill(0, 0, 640, 480, last);
        }
        drawing = false;
    });
    while (drawing) queue->advance(options.frameInterval());
    painter.join();
    // Two more intervals after the drawing stops, so a change that arrived during the final read
    // still gets its own frame.
    queue->advance(options.frameInterval());
    queue->advance(options.frameInterval());
    ASSERT_TRUE(lastCorner);
    EXPECT_EQ(*lastCorner, last) << "the end of the last fill never reached a frame";
    capture.stop();
}

TEST(X11CaptureTest, AtMostQueueDepthFramesAreHeldDownstream) {
    XvfbServer server({"-screen", "0", "320x240x24"});
    TestClient draw(server.display());
    CaptureFixture f(server);
    // With a depth of 2, the capture has no free image while the test holds two frames.
    f.options.queueDepth = 2;
    f.make(f.mainDisplay());
    ASSERT_EQ(f.start(), std::exception_ptr());
    for (std::uint32_t i = 0; i < 3; ++i) {
        draw.fill(0, 0, 8, 8, 0x100000 * (i + 1));
        f.ticks(1);
    }
    // Three changes, but only two frames delivered: the third waits while both images are held.
    ASSERT_EQ(f.frames.size(), 2u) << "both images are held here";
    // Releasing the older frame frees its image, so the next tick can deliver the third colour
    // (0x100000 × 3).
    f.frames.erase(f.frames.begin());
    f.ticks(1);
    ASSERT_EQ(f.frames.size(), 2u) << "the change waited for a free image";
    EXPECT_EQ(rgbAt(f.frames[1], 0, 0), 0x300000u);
    EXPECT_NE(f.frames[0].pixels.get(), f.frames[1].pixels.get());
}

TEST(X11CaptureTest, ThePointerIsDrawnWhenAskedAndItsMovesCount) {
    XvfbServer server({"-screen", "0", "640x480x24"});
    TestClient draw(server.display());
    draw.fill(0, 0, 640, 480, 0x336699);
    draw.warp(200, 200);
    CaptureFixture f(server);
    f.options.showsCursor = true;
    f.make(f.mainDisplay());
    ASSERT_EQ(f.start(), std::exception_ptr());
    f.ticks(2);
    ASSERT_EQ(f.frames.size(), 1u);
    // Counts the pixels in a 17 × 17 square around a point that differ from the background.
    auto drawnNear = [](const CapturedFrame& frame, int cx, int cy) {
        int changed = 0;
        for (int y = cy - 8; y <= cy + 8; ++y)
            for (int x = cx - 8; x <= cx + 8; ++x) changed += rgbAt(frame, x, y) != 0x336699u;
        return changed;
    };
    EXPECT_GT(drawnNear(f.frames[0], 200, 200), 10);
    // Far from the pointer the background is untouched.
    EXPECT_EQ(rgbAt(f.frames[0], 500, 400), 0x336699u);

    draw.warp(400, 100);
    f.ticks(1);
    ASSERT_EQ(f.frames.size(), 2u) << "a pointer move is a change";
    EXPECT_EQ(drawnNear(f.frames[1], 200, 200), 0);
    EXPECT_GT(drawnNear(f.frames[1], 400, 100), 10);
}

TEST(X11CaptureTest, StopDuringStartLeavesNothingRunning) {
    XvfbServer server({"-screen", "0", "640x480x24"});
    CaptureFixture f(server);
    f.make(f.mainDisplay());
    std::optional<std::exception_ptr> result;
    // The stop comes before the start's queued work has run.
    f.capture->start([&](std::exception_ptr e) { result = e; });
    f.capture->stop();
    f.queue->runUntilIdle();  // the start's work runs only now
    ASSERT_TRUE(result);
    EXPECT_EQ(errorOf<CaptureError>(*result), CaptureError::stoppedWhileStarting());
    f.ticks(3);
    EXPECT_TRUE(f.frames.empty());
    // The capture was stopped before its first tick, so no tick ran and no timer is left.
    EXPECT_EQ(f.queue->pendingTimers(), 0u);

    // The capture can start again afterwards; a second start while it runs is refused.
    ASSERT_EQ(f.start(), std::exception_ptr());
    std::optional<std::exception_ptr> second;
    // The second start is refused at once, before any queued work runs.
    f.capture->start([&](std::exception_ptr e) { second = e; });
    ASSERT_TRUE(second);
    EXPECT_EQ(errorOf<CaptureError>(*second), CaptureError::alreadyStarted());
    f.ticks(0);
    EXPECT_EQ(f.frames.size(), 1u);
    f.capture->stop();
    // A second stop is harmless and leaves no timer behind.
    f.capture->stop();
    EXPECT_EQ(f.queue->pendingTimers(), 0u);
}

TEST(X11CaptureTest, NoFrameArrivesAfterStopReturns) {
    XvfbServer server({"-screen", "0", "320x240x24"});
    auto queue = SerialQueue::make("test.aidra.capture");
    std::atomic<int> delivered{0};
    std::atomic<bool> stopped{false};
    std::atomic<int> afterStop{0};
    testing::Waiter waiter;
    // A real serial queue at 120 frames per second, so ticks run on their own thread.
    CaptureOptions options{120, std::nullopt, std::nullopt, false, 5};
    const DisplayInfo display = X11DisplayEnumerator(server.display()).displays().at(0);
    X11ScreenCapture capture(display, options, X11CaptureSettings{server.display(), nullptr, true}, queue,
                             [&](const CapturedFrame&) {
                                 // stopped is set only after stop() returns, so any count here is
                                 // a frame delivered after the stop.
                                 if (stopped) ++afterStop;
                                 waiter.update([&] { ++delivered; });
                             },
                             nullptr);
    // Another client keeps changing the screen, so every tick has a frame to send.
    std::atomic<bool> drawing{true};
    TestClient draw(server.display());
    std::thread painter([&] {
        for (std::uint32_t i = 0; drawing; ++i) draw.fill(0, 0, 320, 240, i & 0xFFFFFF);
    });
    capture.start([](std::exception_ptr) {});
    EXPECT_TRUE(waiter.until([&] { return delivered >= 5; }));
    capture.stop();
    stopped = true;
    queue->sync([] {});  // every tick queued before has run by now
    drawing = false;
    painter.join();
    EXPECT_EQ(afterStop, 0);
}

TEST(X11CaptureTest, AStreamFailureIsReportedOnce) {
    XvfbServer server({"-screen", "0", "320x240x24"});
    CaptureFixture f(server);
    f.make(f.mainDisplay());
    ASSERT_EQ(f.start(), std::exception_ptr());
    f.ticks(0);
    ASSERT_EQ(f.frames.size(), 1u);
    // Stopping the server breaks the capture's connection, so the next ticks fail.
    server.stop();
    f.ticks(5);
    ASSERT_EQ(f.failures.size(), 1u);
    const auto error = errorOf<CaptureError>(f.failures[0]);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), CaptureError::Kind::streamFailed);
    EXPECT_EQ(f.frames.size(), 1u);
    // After the failure, capture stops ticking and leaves no timer behind.
    EXPECT_EQ(f.queue->pendingTimers(), 0u);
    f.capture->stop();  // nothing left to stop
    EXPECT_EQ(f.failures.size(), 1u);
}

TEST(X11CaptureTest, StartFailuresAreNamed) {
    XvfbServer server({"-screen", "0", "320x240x24"});
    CaptureFixture f(server);
    DisplayInfo gone = f.mainDisplay();
    // A display id that the server does not have is reported as unknownDisplay with that id.
    gone.id = 3;
    gone.cgDisplayID = 0xDEAD;
    f.make(gone);
    auto result = f.start();
    ASSERT_TRUE(result);
    EXPECT_EQ(errorOf<CaptureError>(*result), CaptureError::unknownDisplay(3));

    // A display name with no server behind it is reported as screenRecordingDenied.
    f.capture = std::make_unique<X11ScreenCapture>(f.mainDisplay(), f.options, X11CaptureSettings{":65000", nullptr, true},
                                                   f.queue, [](const CapturedFrame&) {}, nullptr);
    result = f.start();
    ASSERT_TRUE(result);
    EXPECT_EQ(errorOf<CaptureError>(*result), CaptureError::screenRecordingDenied());
}

}  // namespace
}  // namespace aidra
