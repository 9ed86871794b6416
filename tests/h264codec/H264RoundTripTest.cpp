// The real libraries end to end: x264 through our encoder, libavcodec through our decoder.
#include <gtest/gtest.h>

#include "core/dispatch/ManualExecutor.hpp"
#include "core/proto/Base64URL.hpp"
#include "core/video/H264.hpp"
#include "core/video/H264Encoder.hpp"
#include "media/h264/AVCodecDecoderBackend.hpp"
#include "media/h264/VideoDecoder.hpp"
#include "media/h264/X264Backend.hpp"
#include "support/RunOnExecutor.hpp"
#include "support/SyntheticScreen.hpp"

namespace aidra {
namespace {

using namespace std::chrono_literals;

// Integer nanoseconds, truncated: frame 1 at 30 fps is 33,333,333 ns.
std::chrono::nanoseconds frameTime(int index, int fps) { return std::chrono::nanoseconds(1'000'000'000LL * index / fps); }

// A decoder on virtual time, driven one sample at a time.
struct Viewer {
    std::shared_ptr<ManualExecutor> ex = std::make_shared<ManualExecutor>();
    std::shared_ptr<VideoDecoder> decoder = VideoDecoder::make(ex, makeAVCodecDecoderBackend());
    std::vector<std::string> errors;
    // Holds only the picture of the current decode; decode() clears it first.
    std::optional<DecodedFrame> last;
    // A reused buffer, resized to the last picture's size on each decode.
    std::vector<std::uint8_t> bgra;

    Viewer() {
        decoder->onError = [this](const std::string& e) { errors.push_back(e); };
        decoder->onFrame = [this](const DecodedFrame& f, std::chrono::microseconds) { last = f; };
    }
    void configure(const H264Encoder& encoder, int width, int height) {
        // A failed ASSERT returns from configure only, which leaves the decoder unconfigured, so
        // later decodes come back null.
        ASSERT_TRUE(encoder.avcc());
        // Falls back to the default codec string when the encoder reports none; the record is sent
        // Base64URL-encoded, as a peer receives it.
        const MediaConfigPayload config{encoder.codecString().value_or(MediaConfigPayload::defaultCodec), width, height,
                                        1, 0, Base64URL::encode(*encoder.avcc())};
        testing::runOn(*ex, [&] { decoder->configure(config); });
    }
    // Decodes one sample; the picture as BGRA, or null when none came out.
    const std::uint8_t* decode(const VideoSample& sample) {
        // Clearing first makes a decode with no output return null instead of the previous
        // picture.
        last.reset();
        decoder->decode(sample);
        ex->runUntilIdle();
        if (!last) return nullptr;
        // Four bytes per pixel at the picture's own size, matching the stride of width × 4 passed
        // below.
        bgra.resize(static_cast<std::size_t>(last->width()) * static_cast<std::size_t>(last->height()) * 4);
        return last->toBGRA(bgra.data(), last->width() * 4) ? bgra.data() : nullptr;
    }
};

TEST(H264RoundTrip, ThreeHundredFramesAt1080pComeBackAtOnceAndClose) {
    constexpr int W = 1920, H = 1080, N = 300, requestAt = 150;
    testing::SyntheticScreen screen(W, H);
    std::vector<VideoSample> samples;
    // At this rate even the key frames, held to half a second of bit rate, stay clear.
    H264Encoder encoder({W, H, 8'000'000, 30}, [&](const EncodedSample& s) { samples.push_back(s); },
                        x264BackendFactory());
    // The backend accepted every property it was given at this configuration.
    EXPECT_TRUE(encoder.rejectedProperties().empty());
    Viewer viewer;
    double worst = INFINITY;
    for (int i = 0; i < N; ++i) {
        if (i == requestAt) encoder.requestKeyframe();
        const CapturedFrame frame = screen.frame(i, frameTime(i, 30));
        encoder.encode(frame);
        // Each encode must hand out its sample before returning, so sample i can be decoded at
        // once.
        ASSERT_EQ(samples.size(), static_cast<std::size_t>(i + 1)) << "no output delay";
        if (i == 0) {
            // Main profile, described out of band before the first sample is handed on.
            EXPECT_EQ(encoder.codecString(), "avc1.4D4028");
            // The first SPS's profile byte matches the 4D after "avc1." in the codec string.
            EXPECT_EQ(H264::parseAvcC(*encoder.avcc()).sps.front()[1], 0x4D);
            viewer.configure(encoder, W, H);
        }
        const VideoSample& s = samples.back();
        // Only the first frame and the requested one are key frames.
        EXPECT_EQ(s.isKeyframe, i == 0 || i == requestAt) << i;
        EXPECT_TRUE(H264::isValidLengthPrefixed(s.data, 4)) << i;
        // Presentation time rounds nanoseconds to the nearest microsecond: frame 1 gives
        // (33,333,333 + 500) / 1000 = 33,333 µs.
        EXPECT_EQ(s.ptsMicros, static_cast<std::uint64_t>((frameTime(i, 30).count() + 500) / 1000));
        const std::uint8_t* picture = viewer.decode(s);
        ASSERT_NE(picture, nullptr) << i;
        ASSERT_EQ(viewer.last->width(), W);
        ASSERT_EQ(viewer.last->height(), H);
        // The lowest PSNR over all frames is kept, and it must reach 35 dB.
        worst = std::min(worst, testing::psnrBGRA(frame, picture, W * 4));
    }
    EXPECT_GE(worst, 35.0);
    // All 300 samples decode and none is dropped.
    EXPECT_EQ(viewer.decoder->counters(), (VideoDecoder::Counters{N, 0}));
    EXPECT_TRUE(viewer.errors.empty());
    encoder.close();
    // Closing emits nothing more: there are still exactly N samples.
    EXPECT_EQ(samples.size(), static_cast<std::size_t>(N));
}

TEST(H264RoundTrip, SolidColourPatchesComeBackWithinAFewLevels) {
    // Saturated colours move by tens of levels when the two ends disagree on the matrix
    // (BT.601 against BT.709) or on the range (limited against full).
    struct Colour {
        std::uint8_t r, g, b;
    };
    const std::vector<Colour> colours{{0, 0, 0},     {255, 255, 255}, {255, 0, 0},   {0, 255, 0},  {0, 0, 255},
                                      {255, 255, 0}, {0, 255, 255},   {255, 0, 255}, {128, 128, 128}, {230, 120, 40}};
    // Ten patches of 64 pixels in five columns and two rows; a patch's index is row × 5 + column.
    constexpr int patch = 64, W = patch * 5, H = patch * 2;
    auto pixels = std::make_shared<std::vector<std::uint8_t>>(W * H * 4);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const Colour& c = colours[static_cast<std::size_t>(y / patch * 5 + x / patch)];
            std::uint8_t* p = pixels->data() + (y * W + x) * 4;
            // BGRA byte order with opaque alpha, the layout toBGRA also produces.
            p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = 255;
        }
    }
    std::vector<VideoSample> samples;
    H264Encoder encoder({W, H, 4'000'000, 30}, [&](const EncodedSample& s) { samples.push_back(s); },
                        x264BackendFactory());
    Viewer viewer;
    for (int i = 0; i < 5; ++i) {
        // The aliasing shared_ptr shares ownership of the vector while pointing at its data; the
        // same pixels are encoded five times.
        encoder.encode({std::shared_ptr<const std::uint8_t>(pixels, pixels->data()), W, H, W * 4, frameTime(i, 30), {}});
        if (i == 0) viewer.configure(encoder, W, H);
        const std::uint8_t* picture = viewer.decode(samples.back());
        ASSERT_NE(picture, nullptr);
        // The decoder must report BT.601 limited range, the pairing the tolerances of 5 rely on.
        EXPECT_EQ(viewer.last->matrix(), DecodedFrame::Matrix::bt601);
        EXPECT_FALSE(viewer.last->fullRange());
        for (std::size_t k = 0; k < colours.size(); ++k) {
            // The centre of patch k: k = 7 gives cx = 2 × 64 + 32 = 160 and cy = 64 + 32 = 96.
            const int cx = static_cast<int>(k % 5) * patch + patch / 2, cy = static_cast<int>(k / 5) * patch + patch / 2;
            const std::uint8_t* p = picture + (cy * W + cx) * 4;
            const Colour& c = colours[k];
            EXPECT_NEAR(p[2], c.r, 5) << "frame " << i << " patch " << k;
            EXPECT_NEAR(p[1], c.g, 5) << "frame " << i << " patch " << k;
            EXPECT_NEAR(p[0], c.b, 5) << "frame " << i << " patch " << k;
        }
    }
}

TEST(H264RoundTrip, ScaledConversionKeepsTheColours) {
    const DecodedFrame red = DecodedFrame::allocate(64, 32, 82, 90, 240);  // BT.601 limited red
    ASSERT_FALSE(red.empty());
    std::vector<std::uint8_t> out(20 * 10 * 4);
    // A 20 × 10 target scales down the 64 × 32 picture, and every pixel stays red with alpha 255.
    ASSERT_TRUE(red.toBGRA(out.data(), 20 * 4, 20, 10));
    for (std::size_t i = 0; i < out.size(); i += 4) {
        EXPECT_NEAR(out[i + 2], 255, 3);
        EXPECT_NEAR(out[i + 1], 0, 3);
        EXPECT_NEAR(out[i], 0, 3);
        EXPECT_EQ(out[i + 3], 255);
    }
    // A zero target width fails, and so does converting a default-constructed frame.
    EXPECT_FALSE(red.toBGRA(out.data(), 20 * 4, 0, 10));
    EXPECT_FALSE(DecodedFrame().toBGRA(out.data(), 20 * 4));
}

TEST(H264RoundTrip, AFrameOfAnotherSizeFailsThatFrameOnly) {
    std::vector<VideoSample> samples;
    H264Encoder encoder({64, 32, 1'000'000, 30}, [&](const EncodedSample& s) { samples.push_back(s); },
                        x264BackendFactory());
    testing::SyntheticScreen other(96, 32), right(64, 32);
    // A frame of another size throws for that frame only, and the encoder goes on with the next.
    EXPECT_THROW(encoder.encode(other.frame(0, 0ns)), EncoderError);
    encoder.encode(right.frame(1, 33ms));
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_TRUE(samples[0].isKeyframe);  // the failed frame's key-frame request stayed
    // Construction refuses a width of 63 and a width of 2^40.
    EXPECT_THROW(H264Encoder({63, 32, 1'000'000, 30}, nullptr, x264BackendFactory()), EncoderError);
    EXPECT_THROW(H264Encoder({1LL << 40, 32, 1'000'000, 30}, nullptr, x264BackendFactory()), EncoderError);
}

}  // namespace
}  // namespace aidra
