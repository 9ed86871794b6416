/*
 * Exercises VideoDecoder against a scripted fake backend on a ManualExecutor, so a sample is
 * decoded only when a test drains the executor. Fixture wires a Recorder to the decoder's three
 * callbacks, runs configure() on the decoder's queue and follows each decode() with
 * runUntilIdle(). FakeDecoderScript injects failures (queued results, picture statuses and open
 * statuses) and reports what the backend saw: open sessions, invalidations, the records sessions
 * were opened with and the presentation times decoded. Counters compare as {decoded, dropped}: two
 * non-key samples dropped before a key frame and two decoded after it give {2, 2}.
 */
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/error.h>
}

#include "aidra/BuildConfig.hpp"
#include "core/dispatch/ManualExecutor.hpp"
#include "core/dispatch/SerialQueue.hpp"
#include "core/proto/Base64URL.hpp"
#include "media/h264/VideoDecoder.hpp"
#include "support/FakeVideoDecoderBackend.hpp"
#include "support/RunOnExecutor.hpp"

namespace aidra {
namespace {

using namespace std::chrono_literals;
using testing::FakeDecoderScript;
using Outcome = VideoDecoderSession::Outcome;

// The record every valid configuration carries; tests alter copies of it, never the constant.
const Bytes kRecord{0x01, 0x4D, 0x00, 0x28, 0xFF, 0xE1, 0x00, 0x06, 0x67, 0x4D, 0x00,
                    0x28, 0xAA, 0xBB, 0x01, 0x00, 0x04, 0x68, 0xEE, 0x3C, 0x80};
const Bytes kUnit{0, 0, 0, 2, 0x65, 0x88};

// The default width of 64 is the width Recorder checks on every frame; the record travels
// Base64URL-encoded, as in a received payload.
MediaConfigPayload configOf(const Bytes& record, std::int64_t width = 64, std::int64_t height = 16) {
    return {"avc1.4D0028", width, height, 1, 0, Base64URL::encode(record)};
}

// Only the key flag and the presentation time in microseconds vary between most tests; the data
// defaults to kUnit.
VideoSample sample(bool key, std::uint64_t pts = 0, Bytes data = kUnit) { return {pts, key, std::move(data)}; }

// Keeps every callback's effect so tests can compare counts and times, or copy the whole record
// before an operation, as the reset test does.
struct Recorder {
    int keyframeRequests = 0;
    std::vector<std::string> errors;
    std::vector<std::chrono::microseconds> frames;
    void wire(VideoDecoder& d) {
        d.onNeedKeyframe = [this] { ++keyframeRequests; };
        d.onError = [this](const std::string& e) { errors.push_back(e); };
        // Every frame is expected at width 64, so a test that configures another width must not
        // let frames reach this handler.
        d.onFrame = [this](const DecodedFrame& f, std::chrono::microseconds pts) {
            EXPECT_EQ(f.width(), 64);
            frames.push_back(pts);
        };
    }
};

// A decoder on virtual time: nothing is decoded until the test drives the executor.
struct Fixture {
    std::shared_ptr<ManualExecutor> ex = std::make_shared<ManualExecutor>();
    std::shared_ptr<FakeDecoderScript> script = std::make_shared<FakeDecoderScript>();
    std::shared_ptr<VideoDecoder> decoder =
        VideoDecoder::make(ex, std::make_shared<testing::FakeVideoDecoderBackend>(script));
    Recorder seen;

    // Callbacks are wired once here; a test that replaces onFrame afterwards stops recording
    // frames.
    Fixture() { seen.wire(*decoder); }

    // configure() and reset() wait for the decoder's queue: run them on it.
    template <class F>
    void onQueue(F&& work) {
        testing::runOn(*ex, std::forward<F>(work));
    }
    void configure(const MediaConfigPayload& c) {
        onQueue([&] { decoder->configure(c); });
    }
    // Returns the refusal instead of letting it propagate, so cases compare by value; nullopt
    // means the configuration was accepted.
    std::optional<VideoDecoderConfigError> configureError(const MediaConfigPayload& c) {
        try {
            configure(c);
        } catch (const VideoDecoderConfigError& e) {
            return e;
        }
        return std::nullopt;
    }
    // decode() only queues the sample; draining the executor runs it, so every callback for that
    // sample has fired when feed returns.
    void feed(VideoSample s) {
        decoder->decode(std::move(s));
        ex->runUntilIdle();
    }
};

TEST(VideoDecoder, RefusedConfigurationsLeaveTheRunningSessionAlone) {
    using E = VideoDecoderConfigError;
    Bytes twoByteLengths = kRecord;
    // Changing byte 4 of a copy is expected to be refused as an unsupported NAL length of 2.
    twoByteLengths[4] = 0xFD;
    Bytes shortSps = {0x01, 0x4D, 0x00, 0x28, 0xFF, 0xE1, 0x00, 0x03, 0x67, 0x4D, 0x00, 0x01, 0x00, 0x01, 0x68};
    struct Case {
        MediaConfigPayload config;
        E error;
    };
    // Width 0, height 16385 and negative sizes fail on dimensions; a string that is not Base64URL
    // and a six-byte record are unreadable; the short SPS reaches the library and comes back as
    // AVERROR_INVALIDDATA.
    const std::vector<Case> cases{
        {configOf(kRecord, 0, 16), E::dimensions(0, 16)},
        {configOf(kRecord, 64, 16385), E::dimensions(64, 16385)},
        {configOf(kRecord, -64, -16), E::dimensions(-64, -16)},
        {configOf(twoByteLengths), E::unsupportedNALLength(2)},
        {{"c", 64, 16, 1, 0, "not base64!"}, E::unreadableAVCC()},
        {configOf(Bytes(kRecord.begin(), kRecord.begin() + 6)), E::unreadableAVCC()},
        {configOf(shortSps), E::formatDescription(AVERROR_INVALIDDATA)},
    };
    Fixture f;
    f.configure(configOf(kRecord));
    for (const auto& c : cases) EXPECT_EQ(f.configureError(c.config), c.error) << c.error.description();
    // After seven refusals the first session is still the only one and was never invalidated; it
    // then decodes a key frame at pts 7 without an error.
    EXPECT_EQ(f.script->sessionsOpen, 1);
    EXPECT_EQ(f.script->invalidations, 0);
    f.feed(sample(true, 7));
    EXPECT_EQ(f.seen.frames, std::vector<std::chrono::microseconds>{7us});
    EXPECT_TRUE(f.seen.errors.empty());
}

TEST(VideoDecoder, TheLibraryGetsTheRecordRebuiltFromWhatWasParsed) {
    Fixture f;
    Bytes padded = kRecord;
    padded.insert(padded.end(), {0xFD, 0xF8, 0xF8, 0x00});  // extension bytes of a High profile record
    f.configure(configOf(padded));
    // Only what was parsed is rebuilt, so the four trailing bytes are gone and the library opens
    // with exactly kRecord.
    ASSERT_EQ(f.script->openedWith.size(), 1u);
    EXPECT_EQ(f.script->openedWith[0], kRecord);
}

TEST(VideoDecoder, AfterConfigurationOnlyAKeyFrameStartsThePicture) {
    Fixture f;
    f.configure(configOf(kRecord));
    // Configuration itself asks for a key frame once.
    EXPECT_EQ(f.seen.keyframeRequests, 1);
    // Non-key samples before the first key frame are dropped and counted, and they raise no
    // further request, so requests stay at 1.
    f.feed(sample(false, 1));
    f.feed(sample(false, 2));
    f.feed(sample(true, 1'500'000));
    f.feed(sample(false, 1'533'333));
    EXPECT_EQ(f.seen.frames, (std::vector<std::chrono::microseconds>{1'500'000us, 1'533'333us}));
    // Microsecond timestamps convert exactly: 1,500,000 µs is 1.5 s.
    EXPECT_EQ(std::chrono::duration<double>(f.seen.frames[0]).count(), 1.5);
    EXPECT_EQ(f.decoder->counters(), (VideoDecoder::Counters{2, 2}));
    EXPECT_EQ(f.seen.keyframeRequests, 1);

    // A presentation time beyond the signed range reaches the library clamped.
    f.feed(sample(false, UINT64_MAX));
    EXPECT_EQ(f.script->decodedPts.back(), INT64_MAX);
}

TEST(VideoDecoder, OverflowDropsUntilTheNextKeyFrameWithOneRequest) {
    Fixture f;
    f.configure(configOf(kRecord));
    f.feed(sample(true));
    const int requestsBefore = f.seen.keyframeRequests;
    // Nothing runs between these calls, so the queue fills: eight wait, and the ninth and tenth
    // are dropped.
    for (int i = 0; i < 10; ++i) f.decoder->decode(sample(false));
    f.decoder->decode(sample(true));  // a key frame while 8 wait is dropped too
    EXPECT_EQ(f.decoder->counters().dropped, 3);
    f.ex->runUntilIdle();
    // Three drops in one burst lead to a single extra key-frame request.
    EXPECT_EQ(f.seen.keyframeRequests, requestsBefore + 1);
    // Draining decodes the eight waiting samples after the first key frame: 1 + 8 = 9 decoded, 3
    // dropped.
    EXPECT_EQ(f.decoder->counters(), (VideoDecoder::Counters{9, 3}));

    // The queue has drained, but samples that are not key frames still go.
    f.feed(sample(false));
    f.feed(sample(false));
    // Both later non-key samples are dropped as well: 3 + 2 = 5.
    EXPECT_EQ(f.decoder->counters(), (VideoDecoder::Counters{9, 5}));
    f.feed(sample(true));
    f.feed(sample(false));
    // The key frame and the sample after it decode, 9 + 2 = 11, and no new request is made.
    EXPECT_EQ(f.decoder->counters(), (VideoDecoder::Counters{11, 5}));
    EXPECT_EQ(f.seen.keyframeRequests, requestsBefore + 1);
    EXPECT_TRUE(f.seen.errors.empty());
}

// The same overflow on a real serial queue, where a decode held inside the library takes the place
// of an undrained executor.
TEST(VideoDecoder, OverflowBehindABlockedLibraryOnARealQueue) {
    auto queue = SerialQueue::make("test.decoder");
    auto script = std::make_shared<FakeDecoderScript>();
    auto decoder = VideoDecoder::make(queue, std::make_shared<testing::FakeVideoDecoderBackend>(script));
    std::atomic<int> requests{0};
    std::atomic<int> frames{0};
    decoder->onNeedKeyframe = [&] { ++requests; };
    decoder->onFrame = [&](const DecodedFrame&, std::chrono::microseconds) { ++frames; };
    decoder->configure(configOf(kRecord));
    // configure() is called here from the test thread and returns with the first key-frame request
    // already made.
    EXPECT_EQ(requests, 1);

    script->closeGate();
    decoder->decode(sample(true));
    ASSERT_TRUE(script->waitForHeldDecode());  // the key frame is held inside the library
    for (int i = 0; i < 10; ++i) decoder->decode(sample(false));
    EXPECT_EQ(decoder->counters(), (VideoDecoder::Counters{0, 3}));  // 1 held + 7 waiting; 3 dropped
    script->openGate();
    decoder->reset();  // waits for everything queued before it
    // Opening the gate lets the held key frame and the seven waiting samples decode, 8 frames, and
    // the overflow has added a second request.
    EXPECT_EQ(frames, 8);
    EXPECT_EQ(requests, 2);
    EXPECT_EQ(decoder->counters(), (VideoDecoder::Counters{8, 3}));
}

TEST(VideoDecoder, FailuresAskForAKeyFrameWithAFrenchLine) {
    struct Case {
        std::optional<VideoDecoderSession::Result> result;
        std::optional<std::int32_t> pictureStatus;
        Bytes data;
        std::string error;
    };
    // Each case fails the second key frame in its own way: a length prefix longer than the data
    // after it, an unwrappable or refused result, or a failing picture status. Where a status
    // exists, the error line carries its number.
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt, {0, 0, 0, 5, 0x65}, "échantillon H.264 mal formé"},
        {VideoDecoderSession::Result{Outcome::unwrappable, 0}, std::nullopt, kUnit, "échantillon H.264 inemballable"},
        {VideoDecoderSession::Result{Outcome::refused, -22}, std::nullopt, kUnit, "décodage refusé (OSStatus -22)"},
        {std::nullopt, -1094995529, kUnit, "image non décodée (OSStatus -1094995529)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        Fixture f;
        f.configure(configOf(kRecord));
        f.feed(sample(true));
        // Results and statuses are queued after the first key frame has decoded, so the first key
        // frame is unaffected.
        if (c.result) f.script->results.push_back(*c.result);
        if (c.pictureStatus) f.script->pictureStatuses.push_back(*c.pictureStatus);
        f.feed(sample(true, 0, c.data));
        EXPECT_EQ(f.seen.errors, std::vector<std::string>{c.error});
        // The failure asks for one key frame beyond the one made at configuration.
        EXPECT_EQ(f.seen.keyframeRequests, 2);
        // The failed sample counts as dropped, not as decoded.
        EXPECT_EQ(f.decoder->counters(), (VideoDecoder::Counters{1, 1}));
        f.feed(sample(false));  // waits for a key frame again
        EXPECT_EQ(f.decoder->counters(), (VideoDecoder::Counters{1, 2}));
        f.feed(sample(true));
        EXPECT_EQ(f.decoder->counters(), (VideoDecoder::Counters{2, 2}));
    }
}

TEST(VideoDecoder, AnInvalidSessionIsRebuiltSilentlyAndAFailedRebuildIsReported) {
    Fixture f;
    f.configure(configOf(kRecord));
    f.feed(sample(true));
    // invalidSession on the next decode makes the decoder reopen from the kept record without
    // reporting anything.
    f.script->results.push_back({Outcome::invalidSession, AVERROR_EOF});
    f.feed(sample(false));
    EXPECT_TRUE(f.seen.errors.empty());
    EXPECT_EQ(f.decoder->counters(), (VideoDecoder::Counters{1, 0}));  // lost, not counted
    EXPECT_EQ(f.script->openedWith.size(), 2u);
    EXPECT_EQ(f.script->invalidations, 1);
    // The rebuild also asks for a key frame, and the next key frame decodes on the new session.
    EXPECT_EQ(f.seen.keyframeRequests, 2);
    f.feed(sample(true));
    EXPECT_EQ(f.decoder->counters(), (VideoDecoder::Counters{2, 0}));

    // The rebuild itself fails: said in the journal, with a key-frame request.
    f.script->results.push_back({Outcome::invalidSession, AVERROR_EOF});
    // This time the reopen is scripted to fail with -12, which reaches onError as a line carrying
    // that number.
    f.script->openStatuses.push_back(-12);
    f.feed(sample(false));
    EXPECT_EQ(f.seen.errors, std::vector<std::string>{"décodeur refusé par le système (OSStatus -12)"});
    EXPECT_EQ(f.seen.keyframeRequests, 3);
    f.feed(sample(true));
    // With no session after the failed rebuild, the next key frame is dropped.
    EXPECT_EQ(f.decoder->counters(), (VideoDecoder::Counters{2, 1}));

    // The kept configuration still serves a later configuration.
    f.configure(configOf(kRecord));
    f.feed(sample(true));
    EXPECT_EQ(f.decoder->counters(), (VideoDecoder::Counters{3, 1}));
}

TEST(VideoDecoder, ResetDropsLaterSamplesWithoutACallbackUntilTheNextConfiguration) {
    Fixture f;
    f.configure(configOf(kRecord));
    f.feed(sample(true));
    // reset() on the queue invalidates the session and leaves none open.
    f.onQueue([&] { f.decoder->reset(); });
    EXPECT_EQ(f.script->invalidations, 1);
    EXPECT_EQ(f.script->sessionsOpen, 0);
    const Recorder before = f.seen;
    f.feed(sample(true));
    f.feed(sample(false));
    // All three samples are dropped without any callback, the malformed one included, giving {1,
    // 3}.
    f.feed(sample(true, 0, {1, 2, 3}));
    EXPECT_EQ(f.decoder->counters(), (VideoDecoder::Counters{1, 3}));
    EXPECT_EQ(f.seen.keyframeRequests, before.keyframeRequests);
    EXPECT_EQ(f.seen.errors, before.errors);
    EXPECT_EQ(f.seen.frames, before.frames);

    // A new configuration opens a session again, and the next key frame decodes.
    f.configure(configOf(kRecord));
    f.feed(sample(true));
    EXPECT_EQ(f.decoder->counters(), (VideoDecoder::Counters{2, 3}));
}

TEST(VideoDecoder, ANewConfigurationReplacesTheSessionAndAFailedOneLeavesNone) {
    Fixture f;
    f.configure(configOf(kRecord));
    // Reconfiguring invalidates the old session before the new one opens, so one session stays
    // open, and it asks for another key frame.
    f.configure(configOf(kRecord, 128, 32));
    EXPECT_EQ(f.script->invalidations, 1);
    EXPECT_EQ(f.script->sessionsOpen, 1);
    EXPECT_EQ(f.seen.keyframeRequests, 2);

    // The next open is scripted to fail: the error carries that status, and since the old session
    // is already gone, none remains.
    f.script->openStatuses.push_back(-1094995529);
    EXPECT_EQ(f.configureError(configOf(kRecord)), VideoDecoderConfigError::session(-1094995529));
    EXPECT_EQ(f.script->sessionsOpen, 0);
    f.feed(sample(true));
    // With no session, the key frame is dropped.
    EXPECT_EQ(f.decoder->counters(), (VideoDecoder::Counters{0, 1}));
}

TEST(VideoDecoder, ReconfiguringFromThePictureCallbackIsRefusedNotACrash) {
    Fixture f;
    f.configure(configOf(kRecord));
    bool refused = false;
    // This handler replaces the Recorder's, so frames are not recorded in this test.
    f.decoder->onFrame = [&](const DecodedFrame&, std::chrono::microseconds) {
        try {
            // reset() from inside the picture callback throws std::logic_error instead of running,
            // and the session stays open.
            f.decoder->reset();
        } catch (const std::logic_error&) {
            refused = true;
        }
    };
    f.feed(sample(true));
    EXPECT_TRUE(refused);
    EXPECT_EQ(f.script->sessionsOpen, 1);
    // The queue label is the build's app identifier prefix followed by a fixed suffix.
    EXPECT_EQ(VideoDecoder::queueLabel(), std::string(build::kAppIdentifierPrefix) + ".aidra.console.decoder");
}

}  // namespace
}  // namespace aidra
