#pragma once
// Hands every decoded image of one session to the display layers that show it: the live
// image gets every one, each preview at most one every 0.2 s. It keeps the last image,
// so that a layer attached later shows the current picture at once, and it drops that
// image and every layer's picture when the session's media ends.
//
// The one object of a session window that several threads use: attach and detach on the
// main thread, push on the decoder's output thread, clear on the viewer session's queue.
// Its lock guards only the list and the last image; layers are called after it is
// released. Layers are held weakly: one that is gone is never touched, and the next
// attach, detach or push forgets it.
//
//   auto sink = std::make_shared<aidra::FrameSink>(mainExecutor);
//   sink->attach(liveLayer, false);
//   decoder->onFrame = [sink](const aidra::DecodedFrame& f, auto pts) { sink->push(f, pts); };
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "console/session/DisplayLayer.hpp"
#include "core/dispatch/Executor.hpp"

namespace aidra {

class FrameSink {
public:
    static constexpr std::chrono::milliseconds previewInterval{200};

    // main: where pictures are removed after a clear. clock: the monotonic time of the
    // preview throttle (the steady clock when none).
    explicit FrameSink(ExecutorRef main, std::function<TimePoint()> clock = {});
    FrameSink(const FrameSink&) = delete;
    FrameSink& operator=(const FrameSink&) = delete;

    // Adds the layer unless it is attached already (its preview flag then stays), and
    // shows the last image on it at once, in both cases.
    void attach(const std::shared_ptr<DisplayLayer>& layer, bool preview);
    void detach(const DisplayLayer* layer);
    // The last image, on every live layer and on every preview whose last image is 0.2 s old.
    void push(const DecodedFrame& frame, std::chrono::microseconds pts);
    // The media ended: no last image, and every attached layer's picture is removed on the
    // main executor.
    void clear();

    bool hasLatest() const;
    // Layers still alive in the list.
    std::size_t layerCount() const;

private:
    struct Entry {
        std::weak_ptr<DisplayLayer> layer;
        bool preview = false;
        TimePoint lastSentAt{};
    };
    struct Latest {
        DecodedFrame frame;
        std::chrono::microseconds pts{};
    };

    void pruneLocked();

    const ExecutorRef main_;
    const std::function<TimePoint()> clock_;
    mutable std::mutex lock_;
    std::vector<Entry> entries_;
    std::optional<Latest> latest_;
};

}  // namespace aidra
