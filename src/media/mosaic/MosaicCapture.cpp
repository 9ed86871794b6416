/*
 * Combines captures of several displays into one BGRA canvas laid out by a MosaicLayout. make()
 * creates one capture per display that has a tile, each delivering into receive(), which posts to
 * the queue. There keep() stores the latest frame per display; once every capture has delivered
 * and the frame interval has passed, compose() paints all tiles into a pooled canvas that goes to
 * onSample_. start() starts the captures one after another, and stop() closes gate_, clears the
 * stored frames and stops the captures.
 */
#include "media/mosaic/MosaicCapture.hpp"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>

#include "core/capture/CaptureError.hpp"
#include "core/capture/MosaicCaptureError.hpp"
#include "media/image/BgraImage.hpp"

namespace aidra {

namespace {

// Truncates to an even side of at least 2: 1081.7 gives 1080, and 1 gives 2.
std::int64_t evenSide(double v) {
    const auto n = static_cast<std::int64_t>(v);
    return n < 3 ? 2 : n / 2 * 2;
}

FramePool makeCanvasPool(const MosaicLayout& layout) {
    // A failure to allocate the canvasCount buffers is reported as a mosaic pool error.
    try {
        return FramePool(static_cast<std::int32_t>(layout.width), static_cast<std::int32_t>(layout.height),
                         MosaicCapture::canvasCount);
    } catch (const std::bad_alloc&) {
        throw MosaicCaptureError(MosaicCaptureError::Kind::pixelBufferPool);
    }
}

}  // namespace

MosaicCapture::MosaicCapture(MosaicLayout layout, std::int64_t maxFPS, SampleHandler onSample, FailureHandler onFailure,
                             ExecutorRef queue)
    : layout_(std::move(layout)),
      onSample_(std::move(onSample)),
      onFailure_(std::move(onFailure)),
      queue_(std::move(queue)),
      minimumInterval_(frameInterval(maxFPS)),
      pool_(makeCanvasPool(layout_)) {}

MosaicCapture::Factory MosaicCapture::factory(std::function<ExecutorRef()> makeQueue, CaptureFactory makeCapture) {
    return [makeQueue = std::move(makeQueue), makeCapture = std::move(makeCapture)](
               const MosaicLayout& layout, const std::vector<DisplayInfo>& displays, std::int64_t maxFPS,
               SampleHandler onSample, FailureHandler onFailure) -> std::shared_ptr<MediaCapture> {
        return make(layout, displays, maxFPS, std::move(onSample), std::move(onFailure), makeQueue(), makeCapture);
    };
}

std::shared_ptr<MosaicCapture> MosaicCapture::make(MosaicLayout layout, const std::vector<DisplayInfo>& displays,
                                                   std::int64_t maxFPS, SampleHandler onSample,
                                                   FailureHandler onFailure, ExecutorRef queue,
                                                   const CaptureFactory& makeCapture) {
    auto m = std::make_shared<MosaicCapture>(std::move(layout), maxFPS, std::move(onSample), std::move(onFailure),
                                             std::move(queue));
    std::weak_ptr<MosaicCapture> weak = m;
    for (const auto& display : displays) {
        // Displays without a tile get no capture, so captures_.size() counts only the displays
        // that will be composed.
        const auto tile = std::find_if(m->layout_.tiles.begin(), m->layout_.tiles.end(),
                                       [&](const MosaicLayout::Tile& t) { return t.displayID == display.id; });
        if (tile == m->layout_.tiles.end()) continue;
        CaptureOptions options;
        options.maxFPS = maxFPS;
        options.width = evenSide(tile->rect.width);
        options.height = evenSide(tile->rect.height);
        options.showsCursor = true;
        options.queueDepth = 5;
        // Frames arriving after the mosaic is gone are dropped.
        auto onDisplaySample = [weak, id = display.id](const CapturedFrame& frame) {
            if (auto self = weak.lock()) self->receive(id, frame);
        };
        // All captures share the mosaic's failure handler.
        m->captures_.push_back(makeCapture(display, options, std::move(onDisplaySample), m->onFailure_));
    }
    return m;
}

MosaicCapture::~MosaicCapture() { stop(); }

void MosaicCapture::receive(std::int64_t displayID, const CapturedFrame& frame) {
    // Frames arriving after stop() are not queued.
    if (gate_.isClosed()) return;
    queue_->post([weak = weak_from_this(), displayID, frame] {
        if (auto self = weak.lock()) self->keep(displayID, frame);
    });
}

void MosaicCapture::keep(std::int64_t displayID, const CapturedFrame& frame) {
    gate_.run([&] {
        std::optional<CapturedFrame> composed;
        {
            std::lock_guard lk(mutex_);
            latest_.insert_or_assign(displayID, frame);
            if (latest_.size() < captures_.size()) return;  // until every display has delivered once
            const TimePoint now = queue_->now();
            // At most one composition per minimumInterval_, which comes from maxFPS; frames that
            // arrive sooner only update latest_.
            if (lastOutputAt_ && now - *lastOutputAt_ < minimumInterval_) return;
            composed = compose(now);
            if (!composed) return;  // every canvas is still held downstream: wait for the next image
            lastOutputAt_ = now;
        }
        // onSample_ runs outside mutex_, so a handler that reaches stop(), which takes mutex_,
        // does not lock it twice.
        onSample_(*composed);
    });
}

std::optional<CapturedFrame> MosaicCapture::compose(TimePoint at) {
    auto buffer = pool_.acquire();
    if (!buffer) return std::nullopt;
    BgraImage canvas{buffer->pixels.get(), pool_.width(), pool_.height(), pool_.stride()};
    // Opaque black shows wherever no tile is drawn.
    bgra::fill(canvas, 0xFF000000);
    for (const auto& tile : layout_.tiles) {
        const auto image = latest_.find(tile.displayID);
        if (image == latest_.end()) continue;
        // Tiles count from the bottom edge; rows from the top.
        const auto w = static_cast<std::int32_t>(tile.rect.width), h = static_cast<std::int32_t>(tile.rect.height);
        const auto x = static_cast<std::int32_t>(tile.rect.x);
        // Example: on a canvas 2160 high, a 1080-high tile at y 0 starts at row 1080, the lower
        // half.
        const auto top = static_cast<std::int32_t>(layout_.height - static_cast<std::int64_t>(tile.rect.y) - h);
        const BgraImage target = canvas.sub(x, top, w, h);
        // A tile cut by the canvas edge (never the case for a layout's own tiles) is left out.
        if (target.width != w || target.height != h) continue;
        // Each display is captured at about its tile's size: a difference of a pixel or so is
        // bridged without filtering, which would only blur and darken.
        const CapturedFrame& frame = image->second;
        const bool nearSize = std::abs(frame.width - w) <= 1 && std::abs(frame.height - h) <= 1;
        bgra::scale(ConstBgraImage(frame), target, nearSize ? bgra::Filter::nearest : bgra::Filter::bilinear);
    }
    CapturedFrame frame;
    // The buffer's pixels move into the frame, which carries them downstream.
    frame.pixels = std::move(buffer->pixels);
    frame.width = pool_.width();
    frame.height = pool_.height();
    frame.stride = pool_.stride();
    frame.pts = at.time_since_epoch();
    return frame;
}

void MosaicCapture::start(StartCompletion done) {
    // With no captures, starting succeeds at once.
    if (captures_.empty()) {
        done(nullptr);
        return;
    }
    bool again = false;
    // started_ is only set while the gate is open; after stop() the call falls through to
    // startNext, which reports stopped.
    if (!gate_.isClosed()) {
        std::lock_guard lk(mutex_);
        again = std::exchange(started_, true);
    }
    if (again) {
        done(std::make_exception_ptr(CaptureError::alreadyStarted()));
        return;
    }
    startNext(0, std::move(done));
}

void MosaicCapture::startNext(std::size_t index, StartCompletion done) {
    if (gate_.isClosed()) {
        stopCaptures();
        done(std::make_exception_ptr(MosaicCaptureError(MosaicCaptureError::Kind::stopped)));
        return;
    }
    if (index == captures_.size()) {
        done(nullptr);
        return;
    }
    // Each capture starts only after the previous one completes, and done is copied into every
    // completion until the last.
    captures_[index]->start([weak = weak_from_this(), index, done](std::exception_ptr error) {
        auto self = weak.lock();
        if (!self) {
            // The mosaic was destroyed while a capture was starting.
            done(std::make_exception_ptr(MosaicCaptureError(MosaicCaptureError::Kind::stopped)));
            return;
        }
        if (error) {
            // A failed start stops every capture, including those already started, before the
            // error is reported.
            self->stopCaptures();
            done(error);
            return;
        }
        self->startNext(index + 1, done);
    });
}

void MosaicCapture::stopCaptures() {
    for (auto& c : captures_) c->stop();
}

void MosaicCapture::refresh() {
    for (auto& c : captures_) c->refresh();
}

void MosaicCapture::stop() {
    // The gate closes first, so late frames and pending starts see it before the stored frames are
    // cleared.
    gate_.close();
    {
        std::lock_guard lk(mutex_);
        latest_.clear();
    }
    stopCaptures();
}

}  // namespace aidra
