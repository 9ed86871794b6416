/*
 * Fans each decoded image out to the attached display layers. push stores the image as the latest
 * under the lock, picks the layers that are due, then calls them after releasing it. attach
 * replays the latest image to a layer, and clear drops that image and posts removeImage to the
 * main executor. Preview entries carry lastSentAt, which the 200 ms throttle uses.
 */
#include "console/session/FrameSink.hpp"

#include <algorithm>

namespace aidra {

FrameSink::FrameSink(ExecutorRef main, std::function<TimePoint()> clock)
    : main_(std::move(main)), clock_(clock ? std::move(clock) : std::function<TimePoint()>([] { return SteadyClock::now(); })) {}

void FrameSink::pruneLocked() {
    // Drops entries whose layer has been destroyed.
    std::erase_if(entries_, [](const Entry& e) { return e.layer.expired(); });
}

void FrameSink::attach(const std::shared_ptr<DisplayLayer>& layer, bool preview) {
    if (!layer) return;
    std::optional<Latest> latest;
    {
        std::lock_guard lk(lock_);
        pruneLocked();
        // Compares by locked pointer, so a layer attached twice keeps its first entry and its
        // first preview flag.
        const bool present = std::any_of(entries_.begin(), entries_.end(),
                                         [&](const Entry& e) { return e.layer.lock() == layer; });
        // A preview waits a full interval after its first picture; the live image never waits.
        if (!present) entries_.push_back({layer, preview, preview ? clock_() : TimePoint{}});
        // Copied under the lock so that show can run after the lock is released.
        latest = latest_;
    }
    // Runs outside the lock, so a layer that calls back into the sink does not block on the mutex.
    if (latest) layer->show(latest->frame, latest->pts);
}

void FrameSink::detach(const DisplayLayer* layer) {
    std::lock_guard lk(lock_);
    std::erase_if(entries_, [&](const Entry& e) {
        const auto held = e.layer.lock();
        // Also removes entries whose layer has been destroyed.
        return !held || held.get() == layer;
    });
}

void FrameSink::push(const DecodedFrame& frame, std::chrono::microseconds pts) {
    // Reused from image to image: pushing allocates nothing once the layers are known.
    thread_local std::vector<std::shared_ptr<DisplayLayer>> targets;
    targets.clear();
    {
        std::lock_guard lk(lock_);
        // Stored before the layers are filtered, so a later attach shows this image even when no
        // layer gets it now.
        latest_ = Latest{frame, pts};
        pruneLocked();
        const TimePoint now = clock_();
        for (Entry& e : entries_) {
            auto layer = e.layer.lock();
            if (!layer) continue;
            // For example, a preview last sent at 1000 ms skips pushes at 1100 and 1199 ms and
            // takes the one at 1200 ms.
            if (e.preview && now - e.lastSentAt < previewInterval) continue;
            e.lastSentAt = now;
            targets.push_back(std::move(layer));
        }
    }
    for (const auto& layer : targets) layer->show(frame, pts);
    // Releases the strong references, so the thread-local vector does not keep layers alive
    // between pushes.
    targets.clear();
}

void FrameSink::clear() {
    // Weak copies, so a layer destroyed before the posted task runs is skipped.
    std::vector<std::weak_ptr<DisplayLayer>> layers;
    {
        std::lock_guard lk(lock_);
        latest_.reset();
        for (const Entry& e : entries_)
            if (!e.layer.expired()) layers.push_back(e.layer);
    }
    // Posted because removeImage is a main-thread call.
    main_->post([layers = std::move(layers)] {
        for (const auto& weak : layers)
            if (auto layer = weak.lock()) layer->removeImage();
    });
}

bool FrameSink::hasLatest() const {
    std::lock_guard lk(lock_);
    return latest_.has_value();
}

std::size_t FrameSink::layerCount() const {
    std::lock_guard lk(lock_);
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.layer.expired(); }));
}

}  // namespace aidra
