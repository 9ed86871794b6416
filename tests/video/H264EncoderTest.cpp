/*
 * Drives H264Encoder against a scripted backend from fakeEncoderFactory, whose FakeEncoderScript
 * records each configuration, key frame request, flush and format read, and supplies queued
 * outputs, statuses and the stream format. Fixture builds one encoder per test and collects
 * everything the encoder reports through its callbacks: delivered samples, the avcC record seen at
 * each delivery, failures and oversize drops. Each test feeds frames through encode and then
 * compares what the encoder delivered with what the script saw. The tests cover key frame timing,
 * microsecond rounding, the bitrate fallback on oversize output, format errors, failed
 * submissions, closing, settings refusals and calls from another thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/video/H264.hpp"
#include "core/video/H264Encoder.hpp"
#include "support/FakeH264EncoderBackend.hpp"

namespace aidra {
namespace {

using namespace std::chrono_literals;
using testing::FakeEncoderScript;
using testing::lengthPrefixedOutput;

// Builds a 64×16 frame with four bytes per pixel (a 256-byte row) and a 33 ms duration, at the
// given presentation time or none.
CapturedFrame frameAt(std::optional<std::chrono::nanoseconds> pts) {
    // One buffer is shared by every frame; the aliasing shared_ptr points at its data while owning
    // the vector, so frames stay valid after this call returns.
    static const auto pixels = std::make_shared<std::vector<std::uint8_t>>(64 * 4 * 16, 0x80);
    return CapturedFrame{std::shared_ptr<const std::uint8_t>(pixels, pixels->data()), 64, 16, 64 * 4, pts, 33ms};
}

// Members initialize in declaration order, so the script and the collecting vectors exist before
// the constructor body builds the encoder whose callbacks write into them.
struct Fixture {
    std::shared_ptr<FakeEncoderScript> script = std::make_shared<FakeEncoderScript>();
    std::vector<EncodedSample> samples;
    std::vector<std::optional<Bytes>> avccAtSample;
    std::vector<EncoderError> failures;
    std::vector<std::pair<std::size_t, std::int64_t>> oversize;
    std::unique_ptr<H264Encoder> encoder;

    explicit Fixture(std::int64_t maxBitrate = 2'000'000) {
        encoder = std::make_unique<H264Encoder>(
            H264Encoder::Settings{64, 16, maxBitrate, 30},
            [this](const EncodedSample& s) {
                samples.push_back(s);
                // Reads avcc() inside the sample callback, so each entry shows whether the record
                // was already in place when that sample was delivered.
                avccAtSample.push_back(encoder->avcc());
            },
            testing::fakeEncoderFactory(script));
        encoder->setOnFailure([this](const EncoderError& e) { failures.push_back(e); });
        encoder->setOnOversizeSample([this](std::size_t n, std::int64_t b) { oversize.emplace_back(n, b); });
    }
    // Queues one length-prefixed output of the given size, timed at 1 s, for the backend to return
    // on a later submission; the lock is the script's own mutex.
    void queueOutput(std::size_t bytes) {
        std::lock_guard l(script->mutex);
        script->outputs.push_back({lengthPrefixedOutput(bytes, false, 1s)});
    }
};

TEST(H264Encoder, KeyFramesOnlyFirstAndOnRequestWithTheStreamDescribedBeforeTheFirstSample) {
    Fixture f;
    // Construction configures the backend exactly once, with the settings given.
    EXPECT_EQ(f.script->configured, (std::vector<H264EncoderSettings>{{64, 16, 2'000'000, 30}}));
    for (int i = 0; i < 5; ++i) {
        // The request placed before the fourth frame makes it the only key frame besides the
        // first.
        if (i == 3) f.encoder->requestKeyframe();
        f.encoder->encode(frameAt(std::chrono::milliseconds(1000 + 33 * i)));
    }
    EXPECT_EQ(f.script->keyframeAsked, (std::vector<bool>{true, false, false, true, false}));
    ASSERT_EQ(f.samples.size(), 5u);
    EXPECT_TRUE(f.samples[0].isKeyframe);
    EXPECT_TRUE(f.samples[3].isKeyframe);
    EXPECT_FALSE(f.samples[4].isKeyframe);
    // The second frame, at 1033 ms, gives 1'033'000 µs.
    EXPECT_EQ(f.samples[1].ptsMicros, 1'033'000u);
    for (const auto& s : f.samples) EXPECT_TRUE(H264::isValidLengthPrefixed(s.data, 4));

    // The record and codec string come from the first output and are in place for it.
    const Bytes expected = *H264::avcC({{0x67, 0x4D, 0x40, 0x28, 0xAA}}, {{0x68, 0xEE, 0x3C, 0x80}}, 4);
    // The first entry shows that the record was set before the first sample reached the callback.
    EXPECT_EQ(f.avccAtSample.front(), expected);
    EXPECT_EQ(f.encoder->codecString(), "avc1.4D4028");
    // One format read: once the record is built, the format is not asked for again.
    EXPECT_EQ(f.script->formatCalls, 1);
    EXPECT_TRUE(f.failures.empty());
}

TEST(H264Encoder, PresentationTimesInMicrosecondsRoundedHalfAwayFromZero) {
    // Rounding half away from zero: 1'499'999'500 ns is 1'499'999.5 µs and rounds up to 1'500'000,
    // one nanosecond less stays at 1'499'999, and 499 ns gives 0; negative and missing times both
    // map to 0.
    const std::vector<std::pair<std::optional<std::chrono::nanoseconds>, std::uint64_t>> cases{
        {1500ms, 1'500'000}, {1'499'999'500ns, 1'500'000}, {1'499'999'499ns, 1'499'999},
        {499ns, 0},          {-1s, 0},                     {std::nullopt, 0},
        {0ns, 0},
    };
    Fixture f;
    for (const auto& [pts, micros] : cases) f.encoder->encode(frameAt(pts));
    ASSERT_EQ(f.samples.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(f.samples[i].ptsMicros, cases[i].second) << i;
}

TEST(H264Encoder, OversizeSamplesAreDroppedWhileTheBitrateFallsAndAKeyFrameFollows) {
    struct Case {
        std::int64_t bitrate;
        std::size_t bytes;
        std::optional<std::int64_t> lowered;  // none: delivered
    };
    // The expected values fit halving with a floor of 400,000: 2,000,000 gives 1,000,000, while
    // 700,000 halves to 350,000 and 800,000 halves to 400,000, both ending at 400,000. A sample of
    // exactly maxSampleBytes is still delivered.
    const std::vector<Case> cases{
        {2'000'000, 5'000'000, 1'000'000},
        {700'000, 5'000'000, 400'000},
        {800'000, 4'194'271, 400'000},
        {2'000'000, H264Encoder::maxSampleBytes, std::nullopt},
    };
    for (const auto& c : cases) {
        Fixture f(c.bitrate);
        // Spending the initial key frame here means that a key flag on the third frame can come
        // only from the drop.
        f.encoder->encode(frameAt(0s));  // the first key frame
        f.queueOutput(c.bytes);
        f.encoder->encode(frameAt(1s));
        f.encoder->encode(frameAt(2s));
        // With no lowered rate, the queued output passes through whole and no extra key frame is
        // asked for.
        if (!c.lowered) {
            EXPECT_EQ(f.samples.size(), 3u);
            EXPECT_EQ(f.samples[1].data.size(), c.bytes);
            EXPECT_TRUE(f.oversize.empty());
            EXPECT_EQ(f.script->keyframeAsked, (std::vector<bool>{true, false, false}));
            continue;
        }
        SCOPED_TRACE(c.bitrate);
        EXPECT_EQ(f.samples.size(), 2u);
        EXPECT_EQ(f.encoder->oversizeDropped(), 1);
        EXPECT_EQ(f.oversize, (std::vector<std::pair<std::size_t, std::int64_t>>{{c.bytes, *c.lowered}}));
        EXPECT_EQ(f.encoder->settings().maxBitrate, *c.lowered);
        // The lowered rate reaches the backend at once, not only the stored settings.
        EXPECT_EQ(f.script->configured.back().maxBitrate, *c.lowered);  // applied at once
        // The dropped sample is followed by a key frame request on the next submission.
        EXPECT_EQ(f.script->keyframeAsked, (std::vector<bool>{true, false, true}));
    }
}

TEST(H264Encoder, AFormatThatCannotBeDescribedIsReportedOnceAndSamplesGoOn) {
    Fixture f;
    // A format whose NAL length size is 2 cannot be described as an avcC record.
    f.script->format = StreamFormat{2, {{0x67, 0x4D, 0x40, 0x28}}, {}};
    for (int i = 0; i < 3; ++i) f.encoder->encode(frameAt(std::chrono::seconds(i)));
    // Reported once over three outputs, even though the format is read again each time.
    ASSERT_EQ(f.failures.size(), 1u);
    EXPECT_EQ(f.failures[0], EncoderError::unsupportedNALLengthSize(2));
    EXPECT_EQ(f.samples.size(), 3u);
    EXPECT_FALSE(f.encoder->avcc());
    EXPECT_EQ(f.script->formatCalls, 3);  // tried again, silently, on every output

    Fixture none;
    // With no format at all, the error differs and is still reported only once over two outputs.
    none.script->format.reset();
    none.encoder->encode(frameAt(0s));
    none.encoder->encode(frameAt(1s));
    EXPECT_EQ(none.failures, std::vector<EncoderError>{EncoderError::noFormatDescription()});
}

TEST(H264Encoder, AFailedSubmissionKeepsTheKeyFrameRequestItTook) {
    Fixture f;
    // The first submission returns status -7, which encode throws as encodeFailed(-7).
    f.script->statuses = {-7};
    try {
        f.encoder->encode(frameAt(0s));
        ADD_FAILURE() << "no error";
    } catch (const EncoderError& e) {
        EXPECT_EQ(e, EncoderError::encodeFailed(-7));
    }
    f.encoder->encode(frameAt(1s));
    f.encoder->encode(frameAt(2s));
    // The key frame request taken by the failed first frame is made again on the second, so the
    // first delivered sample is still a key frame.
    EXPECT_EQ(f.script->keyframeAsked, (std::vector<bool>{true, true, false}));
    ASSERT_EQ(f.samples.size(), 2u);
    EXPECT_TRUE(f.samples[0].isKeyframe);
}

TEST(H264Encoder, CloseCompletesPendingFramesOnceAndLaterWorkDoesNothing) {
    Fixture f;
    f.encoder->encode(frameAt(0s));
    f.script->pendingAtFlush = {lengthPrefixedOutput(32, false, 1s)};
    // The second close does nothing: there is one flush, and the backend is destroyed.
    f.encoder->close();
    f.encoder->close();
    EXPECT_EQ(f.script->flushes, 1);
    EXPECT_TRUE(f.script->destroyed);
    ASSERT_EQ(f.samples.size(), 2u);
    // The output pending at flush is delivered as a second sample, timed at 1 s.
    EXPECT_EQ(f.samples[1].ptsMicros, 1'000'000u);

    const auto configured = f.script->configured.size();
    // After close, encode delivers nothing and update no longer reaches the backend, yet update
    // still records the new bitrate in settings.
    f.encoder->encode(frameAt(2s));
    f.encoder->update(1'000'000, 10);
    EXPECT_EQ(f.samples.size(), 2u);
    EXPECT_EQ(f.script->configured.size(), configured);
    EXPECT_EQ(f.encoder->settings().maxBitrate, 1'000'000);  // stored all the same
}

TEST(H264Encoder, SettingsRefusalsAccumulateAndCreationRefusalsThrow) {
    auto script = std::make_shared<FakeEncoderScript>();
    // The backend refuses this property on every configure, and each refusal adds an entry instead
    // of failing.
    script->refusedEachConfigure = {"DataRateLimits"};
    H264Encoder encoder({64, 16, 1'000'000, 30}, nullptr, testing::fakeEncoderFactory(script));
    EXPECT_EQ(encoder.rejectedProperties(), std::vector<std::string>{"DataRateLimits"});
    encoder.update(3'000'000, 15);
    EXPECT_EQ(encoder.rejectedProperties(), (std::vector<std::string>{"DataRateLimits", "DataRateLimits"}));
    EXPECT_EQ(script->configured.back(), (H264EncoderSettings{64, 16, 3'000'000, 15}));

    // Refusing to open, or a factory that returns null, makes the constructor throw EncoderError.
    script->refuseOpen = true;
    EXPECT_THROW(H264Encoder({64, 16, 1'000'000, 30}, nullptr, testing::fakeEncoderFactory(script)), EncoderError);
    EXPECT_THROW(H264Encoder({64, 16, 1'000'000, 30}, nullptr, [](const H264EncoderSettings&) { return nullptr; }),
                 EncoderError);
}

TEST(H264Encoder, AFrameWithoutAnImageIsNotEncodedAndKeepsTheRequest) {
    Fixture f;
    // A default CapturedFrame carries no image, so nothing is submitted and the initial key frame
    // request waits for the next frame.
    f.encoder->encode(CapturedFrame{});
    EXPECT_TRUE(f.script->keyframeAsked.empty());
    f.encoder->encode(frameAt(0s));
    EXPECT_EQ(f.script->keyframeAsked, std::vector<bool>{true});
}

TEST(H264Encoder, RequestsAndUpdatesFromOtherThreadsWhileEncoding) {
    Fixture f;
    std::atomic<bool> done{false};
    // Keeps requesting key frames, changing the bitrate and reading the codec string until the
    // encoding loop ends, so these calls overlap encode.
    std::thread other([&] {
        for (int i = 0; !done; ++i) {
            f.encoder->requestKeyframe();
            f.encoder->update(1'000'000 + i, 30);
            (void)f.encoder->codecString();
        }
    });
    for (int i = 0; i < 200; ++i) f.encoder->encode(frameAt(std::chrono::milliseconds(i * 33)));
    done = true;
    other.join();
    // Every frame still yields exactly one sample.
    EXPECT_EQ(f.samples.size(), 200u);
}

}  // namespace
}  // namespace aidra
