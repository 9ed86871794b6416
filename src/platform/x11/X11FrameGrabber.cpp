#include "platform/x11/X11FrameGrabber.hpp"

#include <cstring>

#include <sys/ipc.h>
#include <sys/shm.h>

#include "platform/x11/X11Error.hpp"
#include "platform/x11/XConnection.hpp"

namespace aidra {

namespace {

void checkPixelFormat(XConnection& c) {
    const xcb_setup_t* setup = xcb_get_setup(c.get());
    const std::uint8_t depth = c.screen()->root_depth;
    int bpp = 0;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == depth) bpp = it.data->bits_per_pixel;
    if ((depth != 24 && depth != 32) || bpp != 32 || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        throw X11Error::unsupportedFormat(depth, bpp);
}

}  // namespace

X11FrameGrabber::X11FrameGrabber(XConnection& connection, XRegion region, std::size_t slots, bool useSharedMemory)
    : connection_(connection), region_(region) {
    checkPixelFormat(connection);
    if (slots < 1) slots = 1;
    if (!(useSharedMemory && attachSharedMemory(slots))) pool_.emplace(region.width, region.height, slots);
}

bool X11FrameGrabber::attachSharedMemory(std::size_t slots) {
    if (!connection_.hasExtension(&xcb_shm_id)) return false;
    XReply<xcb_shm_query_version_reply_t> v(
        xcb_shm_query_version_reply(connection_.get(), xcb_shm_query_version(connection_.get()), nullptr));
    if (!v) return false;
    // Rows of a 32-bit ZPixmap are exactly width × 4 bytes.
    const auto stride = static_cast<std::size_t>(region_.width) * 4;
    const std::size_t slotBytes = stride * static_cast<std::size_t>(region_.height);
    const int id = shmget(IPC_PRIVATE, slotBytes * slots, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* address = shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    const xcb_shm_seg_t seg = xcb_generate_id(connection_.get());
    XReply<xcb_generic_error_t> error(
        xcb_request_check(connection_.get(), xcb_shm_attach_checked(connection_.get(), seg, static_cast<std::uint32_t>(id), 0)));
    // Once the server holds it (or cannot), the segment goes away with its last user.
    shmctl(id, IPC_RMID, nullptr);
    if (error || connection_.hasError()) {  // a server on another machine, for one
        shmdt(address);
        return false;
    }
    std::shared_ptr<std::uint8_t> block(static_cast<std::uint8_t*>(address), [](std::uint8_t* p) { shmdt(p); });
    pool_.emplace(std::move(block), slotBytes, slots, region_.width, region_.height, static_cast<std::int32_t>(stride));
    segment_ = seg;
    return true;
}

X11FrameGrabber::~X11FrameGrabber() {
    // Frames still held keep the memory; only the server lets go of it here.
    if (segment_ && !connection_.hasError()) {
        xcb_shm_detach(connection_.get(), segment_);
        xcb_flush(connection_.get());
    }
}

std::optional<CapturedFrame> X11FrameGrabber::grab() {
    auto r = request();
    if (!r) return std::nullopt;
    return complete(std::move(*r));
}

std::optional<X11FrameGrabber::Request> X11FrameGrabber::request() {
    auto buffer = pool_->acquire();
    if (!buffer) return std::nullopt;
    xcb_connection_t* c = connection_.get();
    const auto x = static_cast<std::int16_t>(region_.x), y = static_cast<std::int16_t>(region_.y);
    const auto w = static_cast<std::uint16_t>(region_.width), h = static_cast<std::uint16_t>(region_.height);
    Request r{std::move(*buffer), 0};
    if (segment_)
        r.sequence = xcb_shm_get_image(c, connection_.root(), x, y, w, h, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment_,
                                       static_cast<std::uint32_t>(r.buffer.offset))
                         .sequence;
    else
        r.sequence = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, connection_.root(), x, y, w, h, ~0u).sequence;
    return r;
}

CapturedFrame X11FrameGrabber::complete(Request request) {
    xcb_connection_t* c = connection_.get();
    xcb_generic_error_t* error = nullptr;
    if (segment_) {
        XReply<xcb_shm_get_image_reply_t> r(xcb_shm_get_image_reply(c, xcb_shm_get_image_cookie_t{request.sequence}, &error));
        XReply<xcb_generic_error_t> e(error);
        if (!r) throw connection_.hasError() ? X11Error::connectionLost()
                                              : X11Error::requestFailed("ShmGetImage", e ? e->error_code : 0);
    } else {
        XReply<xcb_get_image_reply_t> r(xcb_get_image_reply(c, xcb_get_image_cookie_t{request.sequence}, &error));
        XReply<xcb_generic_error_t> e(error);
        if (!r) throw connection_.hasError() ? X11Error::connectionLost()
                                              : X11Error::requestFailed("GetImage", e ? e->error_code : 0);
        const auto row = static_cast<std::size_t>(region_.width) * 4;
        if (static_cast<std::size_t>(xcb_get_image_data_length(r.get())) < row * region_.height)
            throw X11Error::requestFailed("GetImage", 0);
        const std::uint8_t* src = xcb_get_image_data(r.get());
        for (std::int32_t i = 0; i < region_.height; ++i)
            std::memcpy(request.buffer.pixels.get() + static_cast<std::size_t>(i) * pool_->stride(), src + i * row, row);
    }
    CapturedFrame frame;
    frame.pixels = std::move(request.buffer.pixels);
    frame.width = region_.width;
    frame.height = region_.height;
    frame.stride = pool_->stride();
    return frame;
}

}  // namespace aidra
