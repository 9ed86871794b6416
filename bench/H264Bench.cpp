// The picture path at 1080p, each beside the bare library doing the same work on the same
// frames in the same run: our encoder against libx264 with identical settings (BGRA to
// I420 included on both sides), our decoder against libavcodec on the same stream, and
// libyuv's BGRA to I420 against libswscale's. Counters: frames per second and
// time per frame, in wall-clock time (both codecs run threads of their own).
// bench-link: aidra_media PkgConfig::AIDRA_SWSCALE
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <x264.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}
#include <libyuv/convert_from_argb.h>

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

void BM_Encode1080p_Ours(benchmark::State& state) {
    std::size_t bytes = 0;
    H264Encoder encoder(kSettings, [&](const EncodedSample& s) { bytes += s.data.size(); }, x264BackendFactory());
    int i = 0;
    for (auto _ : state) encoder.encode(frames()[static_cast<std::size_t>(i++ % kFrames)]);
    benchmark::DoNotOptimize(bytes);
    perFrame(state);
}
BENCHMARK(BM_Encode1080p_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_Encode1080p_RawX264(benchmark::State& state) {
    x264_param_t param;
    x264Params(param, kSettings, X264Options{});
    x264_t* encoder = x264_encoder_open(&param);
    x264_picture_t picture, output;
    x264_picture_alloc(&picture, X264_CSP_I420, W, H);
    std::size_t bytes = 0;
    int i = 0;
    for (auto _ : state) {
        const CapturedFrame& f = frames()[static_cast<std::size_t>(i % kFrames)];
        libyuv::ARGBToI420(f.pixels.get(), f.stride, picture.img.plane[0], picture.img.i_stride[0],
                           picture.img.plane[1], picture.img.i_stride[1], picture.img.plane[2],
                           picture.img.i_stride[2], W, H);
        picture.i_pts = i++;
        picture.i_type = X264_TYPE_AUTO;
        x264_nal_t* nals;
        int count;
        bytes += static_cast<std::size_t>(x264_encoder_encode(encoder, &nals, &count, &picture, &output));
    }
    benchmark::DoNotOptimize(bytes);
    x264_picture_clean(&picture);
    x264_encoder_close(encoder);
    perFrame(state);
}
BENCHMARK(BM_Encode1080p_RawX264)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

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

void BM_Decode1080p_Ours(benchmark::State& state) {
    av_log_set_level(AV_LOG_QUIET);
    auto ex = std::make_shared<ManualExecutor>();
    auto decoder = VideoDecoder::make(ex, makeAVCodecDecoderBackend());
    std::int64_t pictures = 0;
    decoder->onFrame = [&](const DecodedFrame&, std::chrono::microseconds) { ++pictures; };
    ex->post([&] { decoder->configure({"", W, H, 1, 0, Base64URL::encode(stream().avcC)}); });
    ex->runUntilIdle();
    std::size_t i = 0;
    for (auto _ : state) {
        decoder->decode(stream().samples[i++ % stream().samples.size()]);
        ex->runUntilIdle();
    }
    if (decoder->counters().dropped != 0) state.SkipWithError("samples dropped");
    perFrame(state);
}
BENCHMARK(BM_Decode1080p_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_Decode1080p_RawAVCodec(benchmark::State& state) {
    av_log_set_level(AV_LOG_QUIET);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    const Bytes& avcC = stream().avcC;
    context->extradata = static_cast<std::uint8_t*>(av_mallocz(avcC.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(context->extradata, avcC.data(), avcC.size());
    context->extradata_size = static_cast<int>(avcC.size());
    context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    context->thread_type = FF_THREAD_SLICE;
    context->thread_count = 0;
    avcodec_open2(context, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::int64_t pictures = 0;
    std::size_t i = 0;
    for (auto _ : state) {
        const VideoSample& s = stream().samples[i++ % stream().samples.size()];
        av_new_packet(packet, static_cast<int>(s.data.size()));
        std::memcpy(packet->data, s.data.data(), s.data.size());
        avcodec_send_packet(context, packet);
        av_packet_unref(packet);
        while (avcodec_receive_frame(context, frame) == 0) ++pictures;
    }
    benchmark::DoNotOptimize(pictures);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    perFrame(state);
}
BENCHMARK(BM_Decode1080p_RawAVCodec)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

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
