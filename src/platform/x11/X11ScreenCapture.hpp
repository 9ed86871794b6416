#pragma once
#include <functional>
#include <memory>
#include <string>

#include "core/capture/DisplayEnumerating.hpp"
#include "core/capture/MediaCapture.hpp"
#include "core/dispatch/Executor.hpp"

namespace aidra {

struct X11CaptureSettings {
    std::string displayName;  // empty: $DISPLAY
    // Lists the displays at start, to find the one to capture by its platform identifier and
    // read where it lies now; the server's own RandR listing when absent.
    std::shared_ptr<DisplayEnumerating> displays;
    bool useSharedMemory = true;
    // Captures as soon as the server reports drawing over the display (at most once per frame
    // interval) rather than waiting for the next tick.
    bool wakesOnDamage = true;
};

// The capture of one display of an X server. A timer on the capture's executor reads the
// display at the asked rate: through shared memory when the server allows it, scaled to the
// output size, with the pointer drawn in when asked. A screen that has not changed since the
// last frame (no DAMAGE report over the display, pointer unchanged) sends nothing. Drawing
// reported by the server brings the next read forward, to one interval after the last frame.
class X11ScreenCapture final : public MediaCapture {
public:
    // `executor` runs the setup, the timer and the sample handler (".aidra.capture").
    X11ScreenCapture(DisplayInfo display, CaptureOptions options, X11CaptureSettings settings, ExecutorRef executor,
                     SampleHandler onSample, FailureHandler onFailure);
    ~X11ScreenCapture() override;

    void start(StartCompletion done) override;
    void stop() override;
    void refresh() override;

    FrameSize outputSize() const;
    // While running: whether the server writes the frames into shared memory.
    bool usesSharedMemory() const;

    // Captures on an executor of their own, made by `makeExecutor` for each capture.
    static CaptureFactory factory(X11CaptureSettings settings, std::function<ExecutorRef()> makeExecutor);

    // The fastest the timer runs, whatever rate is asked: a screen refreshes no faster.
    static constexpr int maxTickRate = 120;

private:
    struct Stream;
    struct Core;
    std::shared_ptr<Core> core_;
};

}  // namespace aidra
