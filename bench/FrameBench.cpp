// The frame codec runs for every video frame (up to 30 a second, up to 4 MiB each).
#include <benchmark/benchmark.h>

#include "core/proto/DisplayText.hpp"
#include "core/proto/Frame.hpp"

namespace aidra {
namespace {

void BM_FrameEncode(benchmark::State& state) {
    const Frame frame{MsgType::video, 0, Bytes(static_cast<std::size_t>(state.range(0)), 0x5A)};
    for (auto _ : state) benchmark::DoNotOptimize(frame.encoded());
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FrameEncode)->Arg(1024)->Arg(64 * 1024)->Arg(Frame::maxPayload);

void BM_FrameDecode(benchmark::State& state) {
    const Bytes wire = Frame{MsgType::video, 0, Bytes(static_cast<std::size_t>(state.range(0)), 0x5A)}.encoded();
    for (auto _ : state) benchmark::DoNotOptimize(Frame::decode(wire));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FrameDecode)->Arg(1024)->Arg(64 * 1024)->Arg(Frame::maxPayload);

// A long hostile text costs no more than its kept prefix.
void BM_SanitizeLongText(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < 100000; ++i) text += "Nom\u202E\u00B7 ";
    for (auto _ : state) benchmark::DoNotOptimize(sanitizeDisplayText(text, 64));
}
BENCHMARK(BM_SanitizeLongText);

}  // namespace
}  // namespace aidra
