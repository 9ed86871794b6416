// The media path: sizes, the configuration before the first sample of each capture, display
// switches, key frames, media failures by generation and back-pressure.
#include "core/session/MediaConfigPayload.hpp"
#include "core/session/SetQualityPayload.hpp"
#include "core/video/H264.hpp"
#include "runtime/RuntimeHarness.hpp"

namespace aidra::testing {
namespace {

using namespace std::chrono_literals;

// Each case keeps the ratio and brings both sides to even. 2880 × 1800 at 1280 gives 1280 × 800.
// 1366 × 768 gives 719.6, then 720. 1280 × 721 is not narrowed and becomes 1280 × 720. 1921 × 1081
// becomes 1920 × 1080.
TEST(AgentRuntimeOutputSize, WideDisplaysAreNarrowedAndEverySideIsEven) {
    struct Case {
        std::int64_t w, h, maxWidth, outW, outH;
    };
    for (const auto& c : std::vector<Case>{{2880, 1800, 1280, 1280, 800},
                                           {1366, 768, 1280, 1280, 720},
                                           {1280, 721, 1920, 1280, 720},
                                           {1921, 1081, 4000, 1920, 1080}}) {
        EXPECT_EQ(AgentRuntime::outputSize(display(0, c.w, c.h, 0, 0, "x"), c.maxWidth), (FrameSize{c.outW, c.outH}))
            << c.w << "x" << c.h;
    }
}

TEST_F(RuntimeHarness, EachCaptureSendsItsConfigurationBeforeItsFirstSample) {
    build();
    share();
    ASSERT_EQ(captures.made->size(), 1u);
    // Display 0 is 1440 × 900, under maxWidth 1920, so it is captured at full size at the
    // configured 30 fps.
    EXPECT_EQ(captures[0].options, (CaptureOptions{30, 1440, 900, true, 5}));
    captures[0].deliver(0xFF336699);
    captures[0].deliver(0xFF336699);
    auto frames = received();
    // One mediaConfig, then one video frame for each of the two deliveries.
    ASSERT_EQ(frames.size(), 3u);
    ASSERT_EQ(frames[0].msgType, MsgType::mediaConfig);
    const auto config = ProtoJSON::decode<MediaConfigPayload>(frames[0].payload);
    EXPECT_EQ(config.codec, "avc1.4D4028");
    EXPECT_EQ(config.width, 1440);
    EXPECT_EQ(config.height, 900);
    EXPECT_EQ(config.display, 0);
    // The avcC is built from the script's two parameter sets with a length size of 4.
    EXPECT_EQ(config.avccBytes(), H264::avcC({script->format->parameterSets[0]}, {script->format->parameterSets[1]}, 4));
    EXPECT_EQ(frames[1].msgType, MsgType::video);
    EXPECT_TRUE(VideoSample::decode(frames[1].payload).isKeyframe);
    EXPECT_FALSE(VideoSample::decode(frames[2].payload).isKeyframe);
    auto sent = eventsOf<events::MediaConfigSent>();
    ASSERT_EQ(sent.size(), 1u);
    // The event reports the avcC's byte size, matching what the console received.
    EXPECT_EQ(sent[0].avccBytes, static_cast<std::int64_t>(config.avccBytes()->size()));

    // The technician asks for a key frame: the next sample is one.
    sendSealed(MsgType::reqKeyframe, {});
    captures[0].deliver(0xFF336699);
    frames = received();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(VideoSample::decode(frames[0].payload).isKeyframe);

    // Sent frames are counted in the next statistics.
    ex->advance(1s);
    frames = received(0, true);
    ASSERT_FALSE(frames.empty());
    const auto stats = ProtoJSON::decode<StatsPayload>(frames.back().payload);
    // Three video frames so far, each counted as 16 + 10 bytes: 3 × 26 × 8 = 624 bits.
    EXPECT_EQ(stats.fps, 3);
    EXPECT_EQ(stats.bitrate, 3 * (16 + 10) * 8);
    EXPECT_EQ(stats.collaborationV1, true);
}

TEST_F(RuntimeHarness, AFrameTheRateLimitRefusesIsReadAgainRatherThanLost) {
    build();
    share();
    // At 10 fps the pacing interval is 100 ms.
    sendSealed(MsgType::setQuality, ProtoJSON::encode(SetQualityPayload{2'000'000, 10}));
    settle();
    captures[0].deliver(0xFF000000, 0ms);
    EXPECT_EQ(received().size(), 2u) << "the configuration and the first frame";

    // A change 33 ms later, then a still screen: the capture is asked for the screen again.
    captures[0].deliver(0xFF336699, 33ms);
    EXPECT_TRUE(received().empty());
    EXPECT_EQ(captures[0].refreshes, 1);
    captures[0].deliver(0xFF336699, 100ms);
    EXPECT_EQ(received().size(), 1u);
    EXPECT_EQ(captures[0].refreshes, 1);
}

TEST_F(RuntimeHarness, AStreamWithoutACodecStringIsAnnouncedWithTheDefault) {
    // The format has parameter sets and a carried avcC but no codec string.
    script->format = StreamFormat{4, {{0x67, 0x4D, 0x00}, {0x68, 0xEE}}, Bytes{1, 0x4D, 0, 0x28, 0xFF, 0xE0, 0}};
    build();
    share();
    captures[0].deliver(0xFF000000);
    auto frames = received();
    ASSERT_FALSE(frames.empty());
    const auto config = ProtoJSON::decode<MediaConfigPayload>(frames[0].payload);
    EXPECT_EQ(config.codec, "avc1.4D0028");
    // The carried avcC is passed through unchanged.
    EXPECT_EQ(config.avccBytes(), script->format->carriedAvcC);
}

TEST_F(RuntimeHarness, AllScreensAndBackEachBringANewConfiguration) {
    build();
    share();
    captures[0].deliver(0xFF000000);
    received();
    // Display 255 selects all screens: capture 0 stops and a mosaic is made.
    sendSealed(MsgType::setDisplay, Bytes{255});
    settle();
    EXPECT_EQ(eventsOf<events::DisplayChanged>().at(0).name, "Tous les écrans");
    EXPECT_EQ(captures[0].stops, 1);
    ASSERT_EQ(mosaics.made->size(), 1u);
    EXPECT_EQ(injectorsMade.size(), 1u) << "the injector is made once";
    // A late failure of the replaced capture does not end the session.
    captures[0].onFailure(std::make_exception_ptr(std::runtime_error("flux arrêté")));
    settle();
    EXPECT_TRUE(eventsOf<events::SessionEnded>().empty());

    mosaics[0].deliver(0xFF000000);
    auto frames = received();
    ASSERT_EQ(frames.size(), 2u);
    auto config = ProtoJSON::decode<MediaConfigPayload>(frames[0].payload);
    EXPECT_EQ(config.display, 255);
    // The mosaic spans 1440 + 1920 = 3360 wide and is narrowed to 1920. 1080 × 1920 / 3360 = 617.1
    // gives 617, then the even 616.
    EXPECT_EQ(config.width, 1920);
    EXPECT_EQ(config.height, 616);
    EXPECT_DOUBLE_EQ(config.scale, 1920.0 / 3360.0);

    // The display already shared restarts too, with its own configuration.
    sendSealed(MsgType::setDisplay, Bytes{255});
    mosaics[1].deliver(0xFF000000);
    EXPECT_EQ(receivedTypes(), (std::vector<MsgType>{MsgType::mediaConfig, MsgType::video}));
    // An unknown display changes nothing.
    sendSealed(MsgType::setDisplay, Bytes{7});
    EXPECT_EQ(eventsOf<events::UnknownDisplay>().at(0).id, 7);
    EXPECT_EQ(mosaics[1].stops, 0);
    EXPECT_EQ(mosaics.made->size(), 2u);
    // An empty payload raises no DisplayChanged: the count stays at the two from the two choices
    // of 255.
    sendSealed(MsgType::setDisplay, {});
    EXPECT_EQ(eventsOf<events::DisplayChanged>().size(), 2u);
}

TEST_F(RuntimeHarness, ANewCapturesFirstFrameIsNotPacedAgainstTheOldOnes) {
    build();
    share();
    captures[0].onSample(frameAt(5.0, 1440, 900));
    sendSealed(MsgType::setDisplay, Bytes{1});
    // The same instant as the last frame of the replaced capture: on a still screen there
    // may be no other frame for a long while.
    captures[1].onSample(frameAt(5.0, 1920, 1080));
    // Both first frames, at the same 5.0 s, are encoded as key frames; neither is paced against
    // the other.
    EXPECT_EQ(script->keyframeAsked, (std::vector<bool>{true, true}));
    EXPECT_EQ(receivedTypes(), (std::vector<MsgType>{MsgType::mediaConfig, MsgType::video, MsgType::mediaConfig,
                                                      MsgType::video}));
}

TEST_F(RuntimeHarness, MediaFailuresOfTheCurrentCaptureEndTheSessionWithTheirCause) {
    struct Case {
        const char* name;
        std::function<void(RuntimeHost&)> fail;
        MediaUnavailable::Kind kind;
    };
    for (const auto& c : std::vector<Case>{
             {"no encoder", [](RuntimeHost& h) { h.refuseEncoder = true; }, MediaUnavailable::Kind::encoder},
             {"capture fails", [](RuntimeHost& h) {
                  h.captures[0].onFailure(std::make_exception_ptr(std::runtime_error("flux de capture en échec : x")));
              }, MediaUnavailable::Kind::capture},
             {"stream cannot be described", [](RuntimeHost& h) {
                  h.script->format.reset();
                  h.captures[0].deliver(0xFF000000);
              }, MediaUnavailable::Kind::format}}) {
        SCOPED_TRACE(c.name);
        RuntimeHost h;
        h.build();
        // The encoder is made when consent is given, so refusal must be set before share(); the
        // other failures need a running capture and come after.
        if (c.kind == MediaUnavailable::Kind::encoder) c.fail(h);
        h.share();
        if (c.kind != MediaUnavailable::Kind::encoder) c.fail(h);
        h.settle();
        auto ended = h.eventsOf<events::SessionEnded>();
        ASSERT_EQ(ended.size(), 1u);
        ASSERT_TRUE(ended[0].cause.media());
        EXPECT_EQ(ended[0].cause.media()->kind(), c.kind);
        EXPECT_TRUE(ended[0].failed);
        EXPECT_EQ(h.runtime->exitCode(), 1);
        // The transport's ending is a cancellation rather than a close with a reason.
        EXPECT_TRUE(h.transport(0).ending()->cancelled) << "a media failure has no close reason";
    }
}

TEST_F(RuntimeHarness, VideoIsDroppedAndCountedWhileTheRelayIsBehind) {
    // Large encoded frames, so held sends soon fill the tunnel.
    script->outputBytes = 700'000;
    build();
    share();
    // Drains the configuration frames sent so far.
    received();
    {
        std::lock_guard lk(transportsChanged->mutex());
        transports[0]->holdSends = true;
    }
    for (int i = 0; i < 4; ++i) captures[0].deliver(0xFF000000);
    EXPECT_GE(runtime->tunnel()->droppedByBackpressure(), 1);
    transport(0).releaseHeld();  // and sends go through from now on
    settle();
    ex->advance(1s);
    auto frames = received(0, true);
    std::int64_t video = 0, dropped = 0;
    for (const auto& f : frames) {
        if (f.msgType == MsgType::video) ++video;
        if (f.msgType == MsgType::stats) dropped += ProtoJSON::decode<StatsPayload>(f.payload).dropped;
    }
    // Each of the four frames is either sent or counted as dropped in the statistics, never both
    // and never neither.
    EXPECT_EQ(video + dropped, 4);
    EXPECT_GE(dropped, 1);
}

}  // namespace
}  // namespace aidra::testing
