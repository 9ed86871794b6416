#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/capture/DeliveryGate.hpp"
#include "core/capture/FramePool.hpp"
#include "core/capture/MediaCapture.hpp"
#include "core/capture/MosaicLayout.hpp"
#include "core/dispatch/Executor.hpp"

namespace aidra {

// All screens as one image: one capture per display, each display's latest frame kept,
// and at most one composed canvas per frame interval, on the mosaic's own executor.
class MosaicCapture final : public MediaCapture, public std::enable_shared_from_this<MosaicCapture> {
public:
    // Captures every display that has a tile at about its tile's size through `makeCapture`.
    // `queue` runs the composition and the calls of `onSample`; it must not be the thread that
    // calls start() or stop(). Throws MosaicCaptureError(pixelBufferPool) when the canvas
    // memory cannot be had.
    static std::shared_ptr<MosaicCapture> make(MosaicLayout layout, const std::vector<DisplayInfo>& displays,
                                               std::int64_t maxFPS, SampleHandler onSample, FailureHandler onFailure,
                                               ExecutorRef queue, const CaptureFactory& makeCapture);
    ~MosaicCapture() override;

    // Makes mosaics as a session asks for them, each composing on a queue of its own from
    // `makeQueue` and capturing its displays through `makeCapture`.
    using Factory = std::function<std::shared_ptr<MediaCapture>(
        const MosaicLayout& layout, const std::vector<DisplayInfo>& displays, std::int64_t maxFPS,
        SampleHandler onSample, FailureHandler onFailure)>;
    static Factory factory(std::function<ExecutorRef()> makeQueue, CaptureFactory makeCapture);

    // Starts the displays' captures one after the other; the first failure stops those
    // already started and ends the start with that error.
    void start(StartCompletion done) override;
    void stop() override;
    void refresh() override;

    const MosaicLayout& layout() const { return layout_; }
    // How many canvases the composition keeps in its pool.
    static constexpr std::size_t canvasCount = 3;

    MosaicCapture(MosaicLayout layout, std::int64_t maxFPS, SampleHandler onSample, FailureHandler onFailure,
                  ExecutorRef queue);

private:
    void receive(std::int64_t displayID, const CapturedFrame& frame);
    void keep(std::int64_t displayID, const CapturedFrame& frame);
    std::optional<CapturedFrame> compose(TimePoint at);
    void startNext(std::size_t index, StartCompletion done);
    void stopCaptures();

    const MosaicLayout layout_;
    const SampleHandler onSample_;
    const FailureHandler onFailure_;
    const ExecutorRef queue_;
    const Duration minimumInterval_;
    FramePool pool_;
    std::vector<std::shared_ptr<MediaCapture>> captures_;
    DeliveryGate gate_;  // closed by stop(): nothing is kept or composed afterwards

    std::mutex mutex_;
    bool started_ = false;
    std::map<std::int64_t, CapturedFrame> latest_;
    std::optional<TimePoint> lastOutputAt_;  // queue only
};

}  // namespace aidra
