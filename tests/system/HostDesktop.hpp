#pragma once
// The host's screen as the person at it has it: one window over the whole X display, painted
// with six coloured blocks, that holds the keyboard focus and records the keys and buttons
// that reach it. Checks never block: each one first takes the events that arrived.
#include <xcb/xcb.h>

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "x11/X11TestClient.hpp"

namespace aidra::testing {

class HostDesktop {
public:
    static constexpr std::array<std::uint32_t, 6> blocks = {0xDC2828, 0x28B43C, 0x2846DC, 0xF0D228, 0xC832C8, 0x28C8D2};

    HostDesktop(const std::string& display, int width, int height) : x_(display), width_(width), height_(height) {
        window_ = x_.window(0, 0, width, height, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_BUTTON_PRESS);
        paintBlocks();
    }

    int width() const { return width_; }
    int height() const { return height_; }

    // Three blocks on top, three below, left to right.
    void paintBlocks() {
        Pixels p(static_cast<std::size_t>(width_) * height_);
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) p[static_cast<std::size_t>(y) * width_ + x] = blocks[blockAt(x, y)];
        put(p);
    }
    void fill(std::uint32_t rgb) { put(Pixels(static_cast<std::size_t>(width_) * height_, rgb)); }

    // Where block k's centre lies, as a fraction of the screen.
    static QPointF blockCentre(std::size_t k) {
        return {(2.0 * static_cast<double>(k % 3) + 1) / 6, (2.0 * static_cast<double>(k / 3) + 1) / 4};
    }

    TestClient::Pointer pointer() { return x_.pointer(); }

    // The X key code of a key symbol on this display (0 when it has none).
    std::uint8_t keycodeOf(std::uint32_t keysym) {
        const xcb_setup_t* setup = xcb_get_setup(x_.c);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        auto reply = owned(xcb_get_keyboard_mapping_reply(
            x_.c, xcb_get_keyboard_mapping(x_.c, setup->min_keycode, static_cast<std::uint8_t>(count)), nullptr));
        if (!reply) return 0;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply.get());
        for (int k = 0; k < count; ++k)
            for (int i = 0; i < reply->keysyms_per_keycode; ++i)
                if (syms[k * reply->keysyms_per_keycode + i] == keysym) return static_cast<std::uint8_t>(setup->min_keycode + k);
        return 0;
    }

    bool sawKeyPress(std::uint8_t keycode) {
        take();
        for (auto k : keys_)
            if (k == keycode) return true;
        return false;
    }
    // A press of `button` within `tolerance` pixels of `at`.
    bool sawButtonPress(std::uint8_t button, QPoint at, int tolerance) {
        take();
        for (const auto& [b, p] : buttons_)
            if (b == button && std::abs(p.x() - at.x()) <= tolerance && std::abs(p.y() - at.y()) <= tolerance) return true;
        return false;
    }

private:
    static std::size_t blockAt(int x, int y, int w, int h) {
        return static_cast<std::size_t>(std::min(2, x * 3 / w) + (y * 2 / h) * 3);
    }
    std::size_t blockAt(int x, int y) const { return blockAt(x, y, width_, height_); }

    void put(const Pixels& p) {
        const int rowsPerStrip = std::max(1, 200000 / (width_ * 4));
        for (int top = 0; top < height_; top += rowsPerStrip) {
            const int rows = std::min(rowsPerStrip, height_ - top);
            xcb_put_image(x_.c, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, x_.gc, static_cast<std::uint16_t>(width_),
                          static_cast<std::uint16_t>(rows), 0, static_cast<std::int16_t>(top), 0, x_.screen->root_depth,
                          static_cast<std::uint32_t>(width_ * rows * 4),
                          reinterpret_cast<const std::uint8_t*>(p.data() + static_cast<std::size_t>(top) * width_));
        }
        x_.sync();
    }
    void take() {
        while (auto e = owned(xcb_poll_for_event(x_.c))) {
            const auto type = e->response_type & 0x7f;
            if (type == XCB_KEY_PRESS) keys_.push_back(reinterpret_cast<xcb_key_press_event_t*>(e.get())->detail);
            if (type == XCB_BUTTON_PRESS) {
                auto* b = reinterpret_cast<xcb_button_press_event_t*>(e.get());
                buttons_.emplace_back(b->detail, QPoint(b->root_x, b->root_y));
            }
        }
    }

    TestClient x_;
    int width_, height_;
    xcb_window_t window_;
    std::vector<std::uint8_t> keys_;
    std::vector<std::pair<std::uint8_t, QPoint>> buttons_;
};

}  // namespace aidra::testing
