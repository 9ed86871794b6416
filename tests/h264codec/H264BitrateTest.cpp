// The bit rate over a long run: x264's average meets the target, and no one-second window
// goes past what the half-second buffer allows (1.5 × the bit rate). 640 × 360 keeps the run short; the noise
// square each frame keeps the encoder always short of bits, as a busy 1080p screen would.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "core/video/H264Encoder.hpp"
#include "media/h264/X264Backend.hpp"
#include "support/SyntheticScreen.hpp"

namespace aidra {
namespace {

struct Measure {
    double averageBitsPerSecond = 0;
    double worstWindowBits = 0;  // over any one second
};

// Samples of [from, to) seconds.
Measure measure(const std::vector<VideoSample>& samples, double from, double to) {
    Measure m;
    std::deque<const VideoSample*> window;
    double windowBits = 0, totalBits = 0;
    for (const VideoSample& s : samples) {
        const double t = static_cast<double>(s.ptsMicros) / 1e6;
        if (t < from || t >= to) continue;
        totalBits += 8.0 * static_cast<double>(s.data.size());
        window.push_back(&s);
        windowBits += 8.0 * static_cast<double>(s.data.size());
        while (static_cast<double>(window.front()->ptsMicros) / 1e6 <= t - 1.0) {
            windowBits -= 8.0 * static_cast<double>(window.front()->data.size());
            window.pop_front();
        }
        m.worstWindowBits = std::max(m.worstWindowBits, windowBits);
    }
    m.averageBitsPerSecond = totalBits / (to - from);
    return m;
}

TEST(H264Bitrate, LongRunsMeetTheTargetAndNoSecondExceedsOneAndAHalfTimesIt) {
    constexpr int W = 640, H = 360;
    testing::SyntheticScreen screen(W, H, 96);
    std::vector<VideoSample> samples;
    H264Encoder encoder({W, H, 1'000'000, 30}, [&](const EncodedSample& s) { samples.push_back(s); },
                        x264BackendFactory());
    struct Phase {
        double seconds;
        std::int64_t bitrate;
        int fps;
    };
    // 30 fps at 1 Mbit/s, then the viewer asks for 15 fps (x264 keeps its opened rate: the
    // budget per frame must double), then for 600 kbit/s.
    const std::vector<Phase> phases{{20, 1'000'000, 30}, {20, 1'000'000, 15}, {20, 600'000, 15}};
    constexpr double settle = 5;
    double start = 0;
    int frame = 0;
    for (const Phase& p : phases) {
        encoder.update(p.bitrate, p.fps);
        const int frames = static_cast<int>(p.seconds * p.fps);
        for (int i = 0; i < frames; ++i, ++frame) {
            if (i == frames / 3 || i == frames * 2 / 3) encoder.requestKeyframe();  // as a viewer recovering
            const double t = start + static_cast<double>(i) / p.fps;
            encoder.encode(screen.frame(frame, std::chrono::nanoseconds(static_cast<std::int64_t>(t * 1e9))));
        }
        // After a change, x264's average takes a few seconds to settle on the new budget
        // (undershooting meanwhile); the ceiling holds throughout.
        const Measure settled = measure(samples, start == 0 ? 0 : start + settle, start + p.seconds);
        const Measure m = measure(samples, start, start + p.seconds);
        SCOPED_TRACE(::testing::Message() << p.bitrate << " bit/s at " << p.fps << " fps: average "
                                          << settled.averageBitsPerSecond << ", worst second " << m.worstWindowBits);
        EXPECT_NEAR(settled.averageBitsPerSecond / static_cast<double>(p.bitrate), 1.0, 0.05);
        EXPECT_LE(m.worstWindowBits, 1.5 * static_cast<double>(p.bitrate));
        start += p.seconds;
    }
    EXPECT_EQ(encoder.oversizeDropped(), 0);
}

}  // namespace
}  // namespace aidra
