#pragma once
// Something that shows a session's decoded images: the live image of the session window,
// or a small preview of it. The frame sink hands images to the layers attached to it.
#include <chrono>

#include "media/h264/DecodedFrame.hpp"

namespace aidra {

class DisplayLayer {
public:
    virtual ~DisplayLayer() = default;
    // Shows the image at once. Called on the decoder's output thread (and on the main
    // thread when the layer is attached), never under the sink's lock; it must not block.
    virtual void show(const DecodedFrame& frame, std::chrono::microseconds pts) = 0;
    // Drops the picture: the layer shows black. Main thread.
    virtual void removeImage() = 0;
};

}  // namespace aidra
