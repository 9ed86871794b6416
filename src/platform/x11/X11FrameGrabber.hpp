#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>

#include <xcb/shm.h>

#include "core/video/CapturedFrame.hpp"
#include "core/capture/FramePool.hpp"

namespace aidra {

class XConnection;

// A rectangle of the root window, in pixels.
struct XRegion {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    bool intersects(std::int32_t ox, std::int32_t oy, std::int32_t ow, std::int32_t oh) const {
        return ox < x + width && x < ox + ow && oy < y + height && y < oy + oh;
    }
};

// Reads one region of the root window into a small pool of images: shared memory with the
// server when MIT-SHM works (the server writes the pixels straight into the slot), else a
// plain GetImage copied into a slot. Runs on one thread with its connection.
class X11FrameGrabber {
public:
    // `slots`: how many frames may be held at once. Throws X11Error::unsupportedFormat unless
    // the screen has 32-bit little-endian pixels, and std::bad_alloc without memory.
    X11FrameGrabber(XConnection& connection, XRegion region, std::size_t slots, bool useSharedMemory);
    ~X11FrameGrabber();
    X11FrameGrabber(const X11FrameGrabber&) = delete;
    X11FrameGrabber& operator=(const X11FrameGrabber&) = delete;

    bool usesSharedMemory() const { return segment_ != 0; }
    const XRegion& region() const { return region_; }

    // The region now, or none while every slot is held downstream. Throws X11Error when the
    // server refuses or the link is lost. The frame's slot is writable until it is handed on.
    std::optional<CapturedFrame> grab();

    // The same in two steps, so that other requests can travel in the same round trip:
    // the read is asked for (none while every slot is held), then its answer awaited.
    struct Request {
        FramePool::Buffer buffer;
        unsigned int sequence = 0;
    };
    std::optional<Request> request();
    CapturedFrame complete(Request request);
    // The writable pixels of a frame this grabber made and has not handed on.
    static std::uint8_t* writable(const CapturedFrame& frame) { return const_cast<std::uint8_t*>(frame.pixels.get()); }

private:
    bool attachSharedMemory(std::size_t slots);

    XConnection& connection_;
    XRegion region_;
    std::optional<FramePool> pool_;
    xcb_shm_seg_t segment_ = 0;
};

}  // namespace aidra
