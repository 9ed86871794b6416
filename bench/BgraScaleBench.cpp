// Scaling a Retina-sized capture (2880 × 1800) down to the session's width limit (1280 × 800),
// once per frame when a display is larger than the limit.
#include <benchmark/benchmark.h>

#include "core/capture/FramePool.hpp"
#include "media/image/BgraImage.hpp"

namespace aidra {
namespace {

void BM_ScaleBgra(benchmark::State& state) {
    FramePool source(2880, 1800, 1), target(1280, 800, 1);
    auto from = source.acquire();
    auto to = target.acquire();
    for (std::int32_t y = 0; y < 1800; ++y)
        for (std::int32_t x = 0; x < 2880 * 4; ++x)
            from->pixels.get()[y * source.stride() + x] = static_cast<std::uint8_t>(x * 7 + y * 3);
    const auto filter = state.range(0) ? bgra::Filter::nearest : bgra::Filter::bilinear;
    for (auto _ : state) {
        bgra::scale(ConstBgraImage(from->pixels.get(), 2880, 1800, source.stride()),
                    BgraImage{to->pixels.get(), 1280, 800, target.stride()}, filter);
        benchmark::DoNotOptimize(to->pixels.get()[0]);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(state.range(0) ? "nearest" : "bilinear");
}
BENCHMARK(BM_ScaleBgra)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace aidra
