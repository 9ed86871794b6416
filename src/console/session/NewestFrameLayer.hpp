#pragma once
// A display layer that keeps only the newest image for whoever paints it: images arrive on
// the decoder's thread and replace one another; the painter takes the current one when it
// paints. It wakes the painter once per image it has not taken yet, so however fast
// images come, at most one repaint request is outstanding.
//
//   auto layer = std::make_shared<aidra::NewestFrameLayer>([widget] { post a repaint of widget });
//   sink->attach(layer, false);
//   in the paint: auto picture = layer->take(); if (!picture.frame.empty()) draw picture.frame;
#include <cstdint>
#include <functional>
#include <mutex>

#include "console/session/DisplayLayer.hpp"

namespace aidra {

class NewestFrameLayer final : public DisplayLayer {
public:
    struct Picture {
        DecodedFrame frame;  // empty: nothing to show (black)
        // Changes with every image and every removal: the painter converts again only then.
        std::uint64_t serial = 0;
    };

    // wake: asks for a repaint; called from any thread, never under the layer's lock.
    explicit NewestFrameLayer(std::function<void()> wake);

    void show(const DecodedFrame& frame, std::chrono::microseconds pts) override;
    void removeImage() override;

    // The picture to paint now; the next image wakes the painter again.
    Picture take();
    // Images received since the layer was made.
    std::uint64_t received() const;

private:
    void replace(const DecodedFrame& frame, bool image);

    const std::function<void()> wake_;
    mutable std::mutex lock_;
    Picture current_;
    std::uint64_t received_ = 0;
    bool wakePending_ = false;
};

}  // namespace aidra
