// The live image of a session window: one decoded 1080p picture to the widget's painted
// image, per frame, beside the bare libyuv conversion of the same picture in the same run
// (the yardstick: what any display of the picture has to pay).
//
// - LiveImagePaint/<width>: a new picture handed to the widget, painted at <width> ×
//   (<width> × 9 / 16): converted (and scaled) into the widget's reused image and drawn
//   with its bars into a painted image the size of the widget.
// - BareConvert: I420 → ARGB at the picture's own size.
// - BareScaleConvert/<width>: I420 scaled to <width> × (<width> × 9 / 16), then → ARGB.
// bench-link: aidra_ui_session aidra::libyuv
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <libyuv/convert_argb.h>
#include <libyuv/scale.h>

#include "core/dispatch/ManualExecutor.hpp"
#include "core/proto/Base64URL.hpp"
#include "core/video/H264Encoder.hpp"
#include "media/h264/AVCodecDecoderBackend.hpp"
#include "media/h264/VideoDecoder.hpp"
#include "media/h264/X264Backend.hpp"
#include "support/RunOnExecutor.hpp"
#include "support/SyntheticScreen.hpp"
#include "ui/session/FrameView.hpp"

namespace aidra {
namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// A desktop-like 1080p picture through the project's encoder and the real decoder.
const DecodedFrame& decodedPicture() {
    static const DecodedFrame picture = [] {
        testing::SyntheticScreen screen(kWidth, kHeight);
        std::vector<VideoSample> samples;
        H264Encoder encoder({kWidth, kHeight, 8'000'000, 30}, [&](const EncodedSample& s) { samples.push_back(s); },
                            x264BackendFactory());
        encoder.encode(screen.frame(0, std::chrono::nanoseconds(0)));
        auto ex = std::make_shared<ManualExecutor>();
        auto decoder = VideoDecoder::make(ex, makeAVCodecDecoderBackend());
        DecodedFrame out;
        decoder->onFrame = [&](const DecodedFrame& f, std::chrono::microseconds) { out = f; };
        const MediaConfigPayload config{encoder.codecString().value_or(MediaConfigPayload::defaultCodec), kWidth,
                                        kHeight, 1, 0, Base64URL::encode(encoder.avcc().value_or(Bytes{}))};
        testing::runOn(*ex, [&] { decoder->configure(config); });
        decoder->decode(samples.at(0));
        ex->runUntilIdle();
        return out;
    }();
    return picture;
}

void BM_LiveImagePaint(benchmark::State& state) {
    const DecodedFrame& picture = decodedPicture();
    const int width = static_cast<int>(state.range(0)), height = width * 9 / 16;
    ui::FrameView view;
    view.resize(width, height);
    QImage painted(width, height, QImage::Format_RGB32);
    for (auto _ : state) {
        view.layer()->show(picture, std::chrono::microseconds(0));  // a new picture: converted again
        view.render(&painted);
        benchmark::DoNotOptimize(painted.constBits());
    }
    if (view.conversions() < static_cast<std::uint64_t>(state.iterations())) state.SkipWithError("not converted");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LiveImagePaint)->Arg(1920)->Arg(1280)->Unit(benchmark::kMillisecond);

void BM_BareConvert(benchmark::State& state) {
    const DecodedFrame& p = decodedPicture();
    std::vector<std::uint8_t> argb(static_cast<std::size_t>(kWidth) * kHeight * 4);
    for (auto _ : state) {
        libyuv::I420ToARGBMatrix(p.plane(0), p.stride(0), p.plane(1), p.stride(1), p.plane(2), p.stride(2), argb.data(),
                                 kWidth * 4, &libyuv::kYuvI601Constants, kWidth, kHeight);
        benchmark::DoNotOptimize(argb.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareConvert)->Unit(benchmark::kMillisecond);

void BM_BareScaleConvert(benchmark::State& state) {
    const DecodedFrame& p = decodedPicture();
    const int width = static_cast<int>(state.range(0)), height = width * 9 / 16;
    const int cw = (width + 1) / 2, ch = (height + 1) / 2;
    std::vector<std::uint8_t> y(static_cast<std::size_t>(width) * height), u(static_cast<std::size_t>(cw) * ch),
        v(u.size()), argb(static_cast<std::size_t>(width) * height * 4);
    for (auto _ : state) {
        libyuv::I420Scale(p.plane(0), p.stride(0), p.plane(1), p.stride(1), p.plane(2), p.stride(2), kWidth, kHeight,
                          y.data(), width, u.data(), cw, v.data(), cw, width, height, libyuv::kFilterBilinear);
        libyuv::I420ToARGBMatrix(y.data(), width, u.data(), cw, v.data(), cw, argb.data(), width * 4,
                                 &libyuv::kYuvI601Constants, width, height);
        benchmark::DoNotOptimize(argb.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareScaleConvert)->Arg(1280)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace aidra

// The widget needs an application object, on the offscreen platform unless told otherwise.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
