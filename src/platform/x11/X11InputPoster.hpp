#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/input/InputEvent.hpp"

namespace aidra {

class XConnection;

// Posts synthetic events through the XTEST extension. Pointer positions are root pixels;
// buttons 1, 3, 2 for left, right, centre; scrolling as wheel button clicks (4/5 vertical,
// 6/7 horizontal); keys by their evdev code (X keycode = evdev + 8). X events carry no
// modifier flags, so a key press is framed by presses and releases of the modifier keys
// that make the server's state match the event's flags. Safe from any thread.
class X11InputPoster final : public InputPoster {
public:
    // Throws X11Error::cannotConnect.
    explicit X11InputPoster(const std::string& displayName = {});
    ~X11InputPoster() override;

    // Whether the server offers XTEST: the X11 counterpart of the accessibility permission.
    bool isAvailable() const { return available_; }

    bool canCreate(const InputEvent& event) override;
    void post(const InputEvent& event) override;
    // Waits until the server has handled every event posted so far.
    void sync();

    // Wheel clicks posted for one scroll event at most, per axis.
    static constexpr std::int32_t maxWheelClicks = 20;
    // The X keycode of a macOS virtual key code, or none.
    std::optional<std::uint8_t> keycode(std::uint16_t macCode) const;

private:
    void fake(std::uint8_t type, std::uint8_t detail, std::int16_t x = 0, std::int16_t y = 0);
    void motion(double x, double y);
    void click(std::uint8_t button, std::int64_t times);
    void key(const InputEvent& event);

    std::mutex mutex_;
    std::unique_ptr<XConnection> connection_;
    bool available_ = false;
    std::uint8_t minKeycode_ = 8;
    std::uint8_t maxKeycode_ = 255;
};

}  // namespace aidra
