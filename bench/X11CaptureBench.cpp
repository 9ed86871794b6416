// Capturing one 1920 × 1080 display per frame, beside a bare MIT-SHM read of the same area in
// the same server: what the capture adds (the DAMAGE check, the pool, the handing on) must stay
// small. Each iteration first changes one pixel, as a live screen would, in both benchmarks.
// Runs on its own Xvfb.
#include <benchmark/benchmark.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>

#include "core/dispatch/ManualExecutor.hpp"
#include "platform/x11/X11DisplayEnumerator.hpp"
#include "platform/x11/X11ScreenCapture.hpp"
#include "support/XvfbServer.hpp"
#include "x11/X11TestClient.hpp"

namespace aidra {
namespace {

testing::XvfbServer& server() {
    static testing::XvfbServer s({"-screen", "0", "1920x1080x24"});
    return s;
}

// Another client changes one pixel and waits until the server has done it.
void touch(testing::TestClient& other, std::uint32_t i) {
    const std::uint32_t colour = i & 0xFFFFFF;
    xcb_change_gc(other.c, other.gc, XCB_GC_FOREGROUND, &colour);
    const xcb_rectangle_t r{static_cast<std::int16_t>(i % 1920), 500, 1, 1};
    xcb_poly_fill_rectangle(other.c, other.root, other.gc, 1, &r);
    other.sync();
}

void BM_RawShmGetImage(benchmark::State& state) {
    testing::TestClient other(server().display());
    testing::TestClient reader(server().display());
    const std::size_t bytes = 1920 * 1080 * 4;
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    void* memory = shmat(id, nullptr, 0);
    const xcb_shm_seg_t seg = xcb_generate_id(reader.c);
    xcb_shm_attach(reader.c, seg, static_cast<std::uint32_t>(id), 0);
    reader.sync();
    shmctl(id, IPC_RMID, nullptr);
    std::uint32_t i = 0;
    for (auto _ : state) {
        touch(other, ++i);
        auto r = testing::owned(xcb_shm_get_image_reply(
            reader.c, xcb_shm_get_image(reader.c, reader.root, 0, 0, 1920, 1080, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, seg, 0),
            nullptr));
        benchmark::DoNotOptimize(r.get());
        benchmark::DoNotOptimize(static_cast<std::uint8_t*>(memory)[bytes / 2]);
    }
    shmdt(memory);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawShmGetImage)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_X11ScreenCapture(benchmark::State& state) {
    testing::TestClient other(server().display());
    auto queue = std::make_shared<ManualExecutor>();
    std::int64_t frames = 0;
    const CaptureOptions options{30, std::nullopt, std::nullopt, state.range(0) != 0, 5};
    X11ScreenCapture capture(X11DisplayEnumerator(server().display()).displays().at(0), options,
                             X11CaptureSettings{server().display(), nullptr, true}, queue,
                             [&](const CapturedFrame& f) {
                                 benchmark::DoNotOptimize(f.pixels.get()[f.stride * 540]);
                                 ++frames;
                             },
                             nullptr);
    capture.start([](std::exception_ptr) {});
    queue->runUntilIdle();
    queue->advance(std::chrono::seconds(0));
    std::uint32_t i = 0;
    for (auto _ : state) {
        touch(other, ++i);
        queue->advance(options.frameInterval());  // one tick
    }
    if (frames != state.iterations() + 1) state.SkipWithError("a tick sent no frame");
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(state.range(0) ? "pointer drawn" : "no pointer");
}
BENCHMARK(BM_X11ScreenCapture)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace aidra
