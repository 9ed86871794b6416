// A whole host session on a private X server, with the real capture, x264 and XTEST
// injection, through the development relay to a scripted console that decodes the video.
#include <gtest/gtest.h>

#include "core/clipboard/ClipboardGuard.hpp"
#include "core/dispatch/ManualExecutor.hpp"
#include "core/dispatch/SerialQueue.hpp"
#include "core/host/AgentRuntime.hpp"
#include "core/session/MediaConfigPayload.hpp"
#include "media/h264/AVCodecDecoderBackend.hpp"
#include "media/h264/VideoDecoder.hpp"
#include "media/h264/X264Backend.hpp"
#include "media/mosaic/MosaicCapture.hpp"
#include "platform/x11/X11InputPoster.hpp"
#include "platform/x11/X11Permissions.hpp"
#include "platform/x11/X11ScreenCapture.hpp"
#include "support/FakeClipboard.hpp"
#include "support/RunOnExecutor.hpp"
#include "support/RuntimeEvents.hpp"
#include "support/SyntheticScreen.hpp"
#include "support/TestViewer.hpp"
#include "support/Waiter.hpp"
#include "support/XvfbServer.hpp"
#include "x11/X11TestClient.hpp"

namespace aidra::testing {
namespace {

using namespace std::chrono_literals;

// The Xvfb root below is 2560×800, exactly two W×H halves side by side.
constexpr int W = 1280, H = 800;
constexpr std::uint8_t kA = 38;  // the X keycode of KeyA (evdev 30 + 8)

// Xvfb has one monitor: its wide root is listed as two displays side by side.
class SplitRoot final : public DisplayEnumerating {
public:
    // Both displays are W×H at scale 1.0; the second begins W pixels to the right of the first.
    std::vector<DisplayInfo> displays() override {
        return {DisplayInfo{0, 101, W, H, W, H, 0, 0, 1.0, "Écran externe 1"},
                DisplayInfo{1, 102, W, H, W, H, W, 0, 1.0, "Écran externe 2"}};
    }
};

// A picture with smooth areas, sharp edges and thin lines, as a desktop has.
Pixels pattern() {
    // The background is a gradient: r goes from 40 at x=0 to 189 at x=1279 (40+150·1279/1280,
    // truncated).
    Pixels p(static_cast<std::size_t>(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            std::uint32_t r = 40 + 150 * x / W, g = 60 + 120 * y / H, b = 200 - 100 * x / W;
            if (x > 200 && x < 520 && y > 150 && y < 400) r = 230, g = 230, b = 230;
            // Inside the light box, dark stripes cover the rows where (y/6)%3 is 0, which is 6
            // rows of every 18. They are cut wherever (x/9)%5 is 0, which leaves a 9-pixel gap
            // every 45 pixels.
            if (x > 200 && x < 520 && y > 150 && y < 400 && (y / 6) % 3 == 0 && (x / 9) % 5 != 0) r = g = b = 30;
            if (x > 700 && x < 1100 && y > 450 && y < 700) r = 200, g = 40, b = 40;
            // Each pixel is packed as 0x00RRGGBB, with the top byte left at zero.
            p[static_cast<std::size_t>(y) * W + x] = (r << 16) | (g << 8) | b;
        }
    return p;
}

// The pattern as the capture hands it on: B, G, R, opaque.
CapturedFrame asFrame(const Pixels& p) {
    // Each packed pixel is split into four bytes, lowest byte first: blue, green, red, then 0xFF
    // for alpha.
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(p.size() * 4);
    for (std::size_t i = 0; i < p.size(); ++i) {
        (*bytes)[i * 4] = p[i] & 0xFF;
        (*bytes)[i * 4 + 1] = (p[i] >> 8) & 0xFF;
        (*bytes)[i * 4 + 2] = (p[i] >> 16) & 0xFF;
        (*bytes)[i * 4 + 3] = 0xFF;
    }
    // The aliasing shared_ptr keeps the whole vector alive while it points at its data. The row
    // stride is W·4 bytes.
    return CapturedFrame{std::shared_ptr<const std::uint8_t>(bytes, bytes->data()), W, H, W * 4, std::nullopt, std::nullopt};
}

// The server's own poster, counting what it posted so that the test can wait for it.
class CountingPoster final : public InputPoster {
public:
    explicit CountingPoster(const std::string& display) : inner(std::make_shared<X11InputPoster>(display)) {}
    bool canCreate(const InputEvent& e) override { return inner->canCreate(e); }
    void post(const InputEvent& e) override {
        inner->post(e);
        // The count is raised through the waiter after the inner post, so waitFor wakes and sees
        // the new total.
        w.update([&] { ++posted; });
    }
    // Until `n` events were posted and the server has handled them.
    bool waitFor(int n) {
        // `posted` is cumulative over the whole test, so waitFor(n) means "n events posted in
        // total".
        if (!w.until([&] { return posted >= n; })) return false;
        // sync() makes the X server finish the posted requests, so pointer and key state read
        // afterwards reflect them.
        inner->sync();
        return true;
    }
    std::shared_ptr<X11InputPoster> inner;

private:
    Waiter w;
    int posted = 0;
};

class HostSessionX11 : public ::testing::Test {
protected:
    void SetUp() override {
        svc.start();
        // The pattern fills only the first half of the root, which is display 0.
        draw.put(0, 0, W, H, picture);
        draw.warp(2 * W - 20, H - 20);  // the pointer stays off the shared display

        auto split = std::make_shared<SplitRoot>();
        // Captures are scheduled on `captureQueue`, a manual executor, so a frame is taken only
        // when the test advances it.
        auto captureFactory = X11ScreenCapture::factory(X11CaptureSettings{server.display(), split, true},
                                                        [q = captureQueue] { return q; });
        AgentRuntime::Configuration c;
        c.url = svc.agentURL();
        c.displays = split->displays();
        c.maxWidth = W;
        c.maxFPS = 30;
        c.maxBitrate = 8'000'000;
        // With reconnection off, a dropped tunnel ends the session instead of starting a new one.
        c.reconnection = AgentRuntime::Reconnection::never();
        c.present = events->present();
        c.makeTransport = WebSocketTransport::factory();
        c.makeEncoder = AgentRuntime::encoderFactory(x264BackendFactory());
        // The injector posts through the counting poster. Input is available only while the inner
        // X poster reports it is available, and it is checked against X11Permissions' secure-input
        // state.
        c.makeInjector = [poster = poster](const PointerGeometry& g) {
            return std::make_shared<InputInjector>(g, poster, [poster] { return poster->inner->isAvailable(); },
                                                   [] { return X11Permissions::isSecureInputActive(); });
        };
        c.clipboard = std::make_shared<ClipboardGuard>(std::make_shared<FakeClipboard>());
        c.makeCapture = captureFactory;
        c.makeMosaic = MosaicCapture::factory([q = captureQueue] { return q; }, captureFactory);
        c.executors = {clock, callbacks, clock, clock, tasks};
        runtime = AgentRuntime::make(std::move(c));
        runtime->setOnConsentRequested(events->consent());
        runtime->start();
        // The viewer can only join once the runtime has a session code. After it joins, the host
        // raises exactly one consent question.
        ASSERT_TRUE(events->waitFor<events::SessionCodeReady>());
        viewer = std::make_unique<TestViewer>(svc, WebSocketTransport::factory(), runtime->tunnel()->sessionInfo()->sessionID);
        ASSERT_TRUE(events->waitForQuestions(1));
    }
    void TearDown() override {
        // On failure, the names of the runtime events seen so far are added to the report.
        if (HasFailure()) {
            std::string names;
            for (const auto& n : events->names()) names += n + " ";
            ADD_FAILURE() << "events: " << names;
        }
        // The runtime is stopped only if the tunnel is still open, and the test then waits up to
        // kWait for it.
        if (runtime->tunnel()->state() != AidraTunnel::State::closed) {
            runtime->stop();
            runtime->waitFor(kWait);
        }
        // The capture executor is drained, so capture work scheduled during the stop still runs
        // before the service goes away.
        captureQueue->runUntilIdle();
        svc.stop();
    }

    void grant() {
        // Consent is granted to the pending question; until then, frames from the viewer are
        // ignored.
        runtime->grantConsent(events->question());
        // The capture starts on its own executor, driven here.
        ASSERT_TRUE(captureQueue->runUntil([&] { return events->count<events::CaptureStarted>() >= 1; }));
    }
    // One capture tick: the display is read, encoded and sent.
    void tick() { captureQueue->advance(frameInterval(30)); }

    // The next media frame; a configuration is handed to the decoder.
    Frame nextMedia() {
        // Stats frames are skipped. A configuration is stored and applied to the decoder on
        // `decoding`, and it is still returned, so callers can assert its type.
        for (;;) {
            auto f = viewer->next();
            if (f.msgType == MsgType::stats) continue;
            if (f.msgType == MsgType::mediaConfig) {
                config = ProtoJSON::decode<MediaConfigPayload>(f.payload);
                runOn(*decoding, [&] { decoder->configure(*config); });
            }
            return f;
        }
    }
    // Decodes one video sample; the picture as BGRA.
    std::vector<std::uint8_t> decode(const Frame& video) {
        // `decoded` is cleared first, so a sample that yields no picture returns an empty vector.
        decoded.reset();
        decoder->decode(VideoSample::decode(video.payload));
        // The decoder posts its work to `decoding`; running that executor until idle lets onFrame
        // fire before the result is read.
        decoding->runUntilIdle();
        std::vector<std::uint8_t> out;
        if (!decoded) return out;
        out.resize(static_cast<std::size_t>(decoded->width()) * decoded->height() * 4);
        // If the BGRA conversion fails, an empty vector is returned, which fails the callers' size
        // checks.
        if (!decoded->toBGRA(out.data(), decoded->width() * 4)) out.clear();
        return out;
    }
    void sendPointer(PointerEvent::Action action, std::uint8_t buttons, std::uint16_t x, std::uint16_t y) {
        viewer->sendSealed(MsgType::pointer, PointerEvent{x, y, PointerEvent::Buttons(buttons), action, 0, 0}.encoded());
    }
    // The frames sent before it have been handled: the dispatch answers this one with an event.
    void barrier() {
        // The host answers a hostIdentity frame with an UnexpectedEncryptedType event. Frames are
        // handled in order, so once that count rises every earlier frame has been handled.
        const auto seen = events->count<events::UnexpectedEncryptedType>();
        viewer->sendSealed(MsgType::hostIdentity, {});
        ASSERT_TRUE(events->waitFor<events::UnexpectedEncryptedType>(seen + 1));
    }

    XvfbServer server{{"-screen", "0", "2560x800x24"}};
    TestClient draw{server.display()};
    Pixels picture = pattern();
    devservice::DevService svc{serviceOptions(false)};
    std::shared_ptr<ManualExecutor> clock = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualExecutor> captureQueue = std::make_shared<ManualExecutor>();
    QueueRef callbacks = SerialQueue::make(tunnelQueueLabel("cb"));
    QueueRef tasks = SerialQueue::make("test.host.tasks");
    std::shared_ptr<RuntimeEvents> events = std::make_shared<RuntimeEvents>();
    std::shared_ptr<CountingPoster> poster = std::make_shared<CountingPoster>(server.display());
    std::shared_ptr<AgentRuntime> runtime;
    std::unique_ptr<TestViewer> viewer;
    std::shared_ptr<ManualExecutor> decoding = std::make_shared<ManualExecutor>();
    // The decoder runs on `decoding`; its onFrame keeps only the most recent decoded picture.
    std::shared_ptr<VideoDecoder> decoder = [this] {
        auto d = VideoDecoder::make(decoding, makeAVCodecDecoderBackend());
        d->onFrame = [this](const DecodedFrame& f, std::chrono::microseconds) { decoded = f; };
        return d;
    }();
    std::optional<DecodedFrame> decoded;
    std::optional<MediaConfigPayload> config;
};

TEST_F(HostSessionX11, TheConsoleSeesTheScreenAsDrawnAndSwitchesToAllScreens) {
    grant();
    tick();
    // The first tick after consent produces a configuration for display 0 at the full W×H.
    ASSERT_EQ(nextMedia().msgType, MsgType::mediaConfig);
    EXPECT_EQ(config->width, W);
    EXPECT_EQ(config->height, H);
    EXPECT_EQ(config->display, 0);
    auto video = nextMedia();
    ASSERT_EQ(video.msgType, MsgType::video);
    // The first video sample after a configuration is a key frame.
    EXPECT_TRUE(VideoSample::decode(video.payload).isKeyframe);
    auto image = decode(video);
    ASSERT_EQ(image.size(), static_cast<std::size_t>(W) * H * 4);
    const double psnr = psnrBGRA(asFrame(picture), image.data(), W * 4);
    // Compared with the pattern drawn in BGRA, the decoded picture must be within 35 dB PSNR; the
    // value is also recorded as a test property.
    EXPECT_GE(psnr, 35.0);
    RecordProperty("psnr_db", std::to_string(psnr));

    // A frame the technician asks for is a key frame; the one before it is not.
    draw.fill(10, 10, 50, 50, 0x00FF00);
    tick();
    EXPECT_FALSE(VideoSample::decode(nextMedia().payload).isKeyframe);
    // The barrier makes sure the key-frame request was handled before the next tick encodes.
    viewer->sendSealed(MsgType::reqKeyframe, {});
    barrier();
    draw.fill(10, 10, 50, 50, 0x0000FF);
    tick();
    EXPECT_TRUE(VideoSample::decode(nextMedia().payload).isKeyframe);

    // All screens: a new configuration for the virtual display, then its video.
    viewer->sendSealed(MsgType::setDisplay, Bytes{255});
    ASSERT_TRUE(events->waitFor<events::DisplayChanged>());
    ASSERT_TRUE(captureQueue->runUntil([&] { return events->count<events::CaptureStarted>() >= 2; }));
    tick();
    ASSERT_EQ(nextMedia().msgType, MsgType::mediaConfig);
    EXPECT_EQ(config->display, 255);
    EXPECT_EQ(config->width, W);
    // The 2560×800 mosaic is scaled to maxWidth 1280, which halves it to 1280×400 (W × H/2).
    EXPECT_EQ(config->height, H / 2);
    tick();
    video = nextMedia();
    ASSERT_EQ(video.msgType, MsgType::video);
    EXPECT_TRUE(VideoSample::decode(video.payload).isKeyframe);
    EXPECT_EQ(decode(video).size(), static_cast<std::size_t>(W) * (H / 2) * 4);
}

TEST_F(HostSessionX11, PointerAndKeysMoveTheServerOnlyAfterConsent) {
    const auto before = draw.pointer();
    sendPointer(PointerEvent::Action::move(), 0, 32768, 32768);
    // Before consent the move is dropped; after sync() the pointer has not moved.
    ASSERT_TRUE(events->waitFor<events::FrameIgnoredBeforeConsent>());
    poster->inner->sync();
    EXPECT_EQ(draw.pointer().x, before.x);
    EXPECT_EQ(draw.pointer().y, before.y);

    grant();
    sendPointer(PointerEvent::Action::move(), 0, 32768, 32768);
    ASSERT_TRUE(poster->waitFor(1));
    // Coordinates are scaled over 0–65535: 32768 gives 32768·1280/65536 = 640 and 32768·800/65536
    // = 400.
    EXPECT_EQ(draw.pointer().x, 640);
    EXPECT_EQ(draw.pointer().y, 400);
    // 65535 maps to the last column (W−1). Buttons value 1 holds button 1 down at the top edge.
    sendPointer(PointerEvent::Action::down(), 1, 65535, 0);
    ASSERT_TRUE(poster->waitFor(2));
    auto p = draw.pointer();
    EXPECT_EQ(p.x, W - 1);
    EXPECT_EQ(p.y, 0);
    EXPECT_TRUE(p.mask & XCB_BUTTON_MASK_1);
    viewer->sendSealed(MsgType::key, KeyEvent{true, {}, "KeyA"}.encoded());
    ASSERT_TRUE(poster->waitFor(3));
    // The code KeyA is posted as X keycode 38.
    EXPECT_TRUE(draw.keyDown(kA));
    // The end lets go of what the technician held.
    runtime->stop();
    // Stopping posts two more events, a key release and a button release, so the total goes from 3
    // to 5. MachineRestored counts those 2 releases.
    ASSERT_TRUE(poster->waitFor(5));
    EXPECT_FALSE(draw.keyDown(kA));
    EXPECT_FALSE(draw.pointer().mask & XCB_BUTTON_MASK_1);
    EXPECT_EQ(events->all<events::MachineRestored>().at(0).releasedKeys, 2);
}

}  // namespace
}  // namespace aidra::testing
