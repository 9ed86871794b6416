// The picture path at 1080p, each beside the bare library doing the same work on the same
// frames in the same run: our encoder against libx264 with identical settings (BGRA to
// I420 included on both sides), our decoder against libavcodec on the same stream, and
// libyuv's BGRA to I420 against libswscale's. Counters: frames per second and time per
// frame, in wall-clock time (both codecs run threads of their own); "ours_over_raw" is
// our frame rate over the bare library's.
// bench-link: aidra_media PkgConfig::AIDRA_SWSCALE
#include <benchmark/benchmark.h>

#include <cstdint>
#include <chrono>
#include <cstring>
#include <x264.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}
#include <libyuv/convert_from_argb.h>

#include "BareX264.hpp"
#include "core/dispatch/ManualExecutor.hpp"
#include "core/proto/Base64URL.hpp"
#include "core/video/H264Encoder.hpp"
#include "media/h264/AVCodecDecoderBackend.hpp"
#include "media/h264/VideoDecoder.hpp"
#include "media/h264/X264Backend.hpp"
#include "support/SyntheticScreen.hpp"

namespace aidra {
namespace {

constexpr int W = 1920, H = 1080, kFrames = 60;
const H264EncoderSettings kSettings{W, H, 4'000'000, 30};

// Distinct frames of a changing desktop, made once.
const std::vector<CapturedFrame>& frames() {
    static const std::vector<CapturedFrame> all = [] {
        testing::SyntheticScreen screen(W, H, 64);
        std::vector<CapturedFrame> out;
        for (int i = 0; i < kFrames; ++i) {
            const CapturedFrame f = screen.frame(i, std::chrono::milliseconds(33 * i));
            auto copy = std::make_shared<std::vector<std::uint8_t>>(f.pixels.get(), f.pixels.get() + f.stride * H);
            out.push_back({std::shared_ptr<const std::uint8_t>(copy, copy->data()), W, H, f.stride, f.pts, {}});
        }
        return out;
    }();
    return all;
}

void perFrame(benchmark::State& state) {
    const auto n = static_cast<double>(state.iterations());
    state.counters["fps"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
    // Seconds per frame, shown with its SI prefix (for example "11.2ms").
    state.counters["per_frame"] = benchmark::Counter(n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

using Clock = std::chrono::steady_clock;

// Ours and the bare library take turns on every frame (each going first on every other
// one), so a machine busy with other work slows both alike.
template <class Ours, class Raw>
void beside(benchmark::State& state, Ours&& ours, Raw&& raw) {
    Clock::duration oursTime{}, rawTime{};
    std::size_t i = 0;
    for (auto _ : state) {
        const bool oursFirst = i % 2 == 0;
        const auto t0 = Clock::now();
        oursFirst ? ours(i) : raw(i);
        const auto t1 = Clock::now();
        oursFirst ? raw(i) : ours(i);
        const auto t2 = Clock::now();
        oursTime += oursFirst ? t1 - t0 : t2 - t1;
        rawTime += oursFirst ? t2 - t1 : t1 - t0;
        ++i;
    }
    const double n = static_cast<double>(state.iterations());
    const double oursSeconds = std::chrono::duration<double>(oursTime).count();
    const double rawSeconds = std::chrono::duration<double>(rawTime).count();
    state.counters["ours_fps"] = n / oursSeconds;
    state.counters["raw_fps"] = n / rawSeconds;
    state.counters["ours_ms"] = 1000 * oursSeconds / n;
    state.counters["raw_ms"] = 1000 * rawSeconds / n;
    state.counters["ours_over_raw"] = rawSeconds / oursSeconds;  // of the frame rates
}

void BM_Encode1080p_OursBesideRawX264(benchmark::State& state) {
    std::size_t oursBytes = 0, rawBytes = 0;
    H264Encoder encoder(kSettings, [&](const EncodedSample& s) { oursBytes += s.data.size(); }, x264BackendFactory());
    BareX264 raw(kSettings);
    beside(
        state, [&](std::size_t i) { encoder.encode(frames()[i % kFrames]); },
        [&](std::size_t i) { rawBytes += raw.encode(frames()[i % kFrames]); });
    benchmark::DoNotOptimize(oursBytes + rawBytes);
}
BENCHMARK(BM_Encode1080p_OursBesideRawX264)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(6);

// The encoded stream of the frames above, with its description.
struct Stream {
    Bytes avcC;
    std::vector<VideoSample> samples;
};
const Stream& stream() {
    static const Stream s = [] {
        Stream out;
        H264Encoder encoder(kSettings, [&](const EncodedSample& e) { out.samples.push_back(e); }, x264BackendFactory());
        for (const auto& f : frames()) encoder.encode(f);
        out.avcC = *encoder.avcc();
        return out;
    }();
    return s;
}

// libavcodec opened as our backend opens it: low delay, slice threads, the avcC as extradata.
class RawAVCodec {
public:
    RawAVCodec() {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        context_ = avcodec_alloc_context3(codec);
        const Bytes& avcC = stream().avcC;
        context_->extradata = static_cast<std::uint8_t*>(av_mallocz(avcC.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        std::memcpy(context_->extradata, avcC.data(), avcC.size());
        context_->extradata_size = static_cast<int>(avcC.size());
        context_->flags |= AV_CODEC_FLAG_LOW_DELAY;
        context_->thread_type = FF_THREAD_SLICE;
        context_->thread_count = 0;
        avcodec_open2(context_, codec, nullptr);
    }
    ~RawAVCodec() {
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&context_);
    }
    std::int64_t decode(const VideoSample& s) {
        av_new_packet(packet_, static_cast<int>(s.data.size()));
        std::memcpy(packet_->data, s.data.data(), s.data.size());
        avcodec_send_packet(context_, packet_);
        av_packet_unref(packet_);
        std::int64_t pictures = 0;
        while (avcodec_receive_frame(context_, frame_) == 0) ++pictures;
        return pictures;
    }

private:
    AVCodecContext* context_;
    AVPacket* packet_ = av_packet_alloc();
    AVFrame* frame_ = av_frame_alloc();
};

void BM_Decode1080p_OursBesideRawAVCodec(benchmark::State& state) {
    av_log_set_level(AV_LOG_QUIET);
    auto ex = std::make_shared<ManualExecutor>();
    auto decoder = VideoDecoder::make(ex, makeAVCodecDecoderBackend());
    std::int64_t oursPictures = 0, rawPictures = 0;
    decoder->onFrame = [&](const DecodedFrame&, std::chrono::microseconds) { ++oursPictures; };
    ex->post([&] { decoder->configure({"", W, H, 1, 0, Base64URL::encode(stream().avcC)}); });
    ex->runUntilIdle();
    RawAVCodec raw;
    const auto& samples = stream().samples;
    beside(
        state,
        [&](std::size_t i) {
            decoder->decode(samples[i % samples.size()]);
            ex->runUntilIdle();
        },
        [&](std::size_t i) { rawPictures += raw.decode(samples[i % samples.size()]); });
    if (decoder->counters().dropped != 0 || oursPictures != rawPictures) state.SkipWithError("pictures lost");
}
BENCHMARK(BM_Decode1080p_OursBesideRawAVCodec)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(6);

void BM_BGRAToI420_1080p_Libyuv(benchmark::State& state) {
    const CapturedFrame& f = frames()[0];
    std::vector<std::uint8_t> y(W * H), u(W * H / 4), v(W * H / 4);
    for (auto _ : state) {
        libyuv::ARGBToI420(f.pixels.get(), f.stride, y.data(), W, u.data(), W / 2, v.data(), W / 2, W, H);
        benchmark::ClobberMemory();
    }
    perFrame(state);
}
BENCHMARK(BM_BGRAToI420_1080p_Libyuv)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BGRAToI420_1080p_Swscale(benchmark::State& state) {
    const CapturedFrame& f = frames()[0];
    std::vector<std::uint8_t> y(W * H), u(W * H / 4), v(W * H / 4);
    SwsContext* sws = sws_getContext(W, H, AV_PIX_FMT_BGRA, W, H, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr,
                                     nullptr);
    const std::uint8_t* src[1] = {f.pixels.get()};
    const int srcStride[1] = {f.stride};
    std::uint8_t* dst[3] = {y.data(), u.data(), v.data()};
    const int dstStride[3] = {W, W / 2, W / 2};
    for (auto _ : state) {
        sws_scale(sws, src, srcStride, 0, H, dst, dstStride);
        benchmark::ClobberMemory();
    }
    sws_freeContext(sws);
    perFrame(state);
}
BENCHMARK(BM_BGRAToI420_1080p_Swscale)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace aidra
