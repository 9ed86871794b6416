#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/x11/X11FrameGrabber.hpp"
#include "platform/x11/XConnection.hpp"
#include "platform/x11/XWakePipe.hpp"

namespace aidra {

// Tells, as it happens, that something was drawn over a region of the screen: a connection
// of its own with a DAMAGE object over the root window, and a thread that sleeps on it. Only
// a hint to look now; what a capture reads is decided by its own connection.
class X11DamageWatch {
public:
    // `onDamage` runs on the watch's thread, once per burst of drawing: not again until
    // rearm() is called. None when the server has no DAMAGE. Throws X11Error::cannotConnect.
    static std::unique_ptr<X11DamageWatch> open(const std::string& displayName, XRegion region,
                                                std::function<void()> onDamage);
    ~X11DamageWatch();  // stops and joins the thread

    // Lets the next drawing call `onDamage` again. Safe from any thread.
    void rearm() { pending_.store(false); }

private:
    X11DamageWatch(const std::string& displayName, XRegion region, std::function<void()> onDamage);
    void loop();

    XConnection connection_;
    XRegion region_;
    std::function<void()> onDamage_;
    std::uint8_t damageEvent_ = 0;
    std::uint32_t damage_ = 0;
    std::atomic<bool> pending_{false};
    std::atomic<bool> quit_{false};
    XWakePipe wakePipe_;
    std::thread thread_;
};

}  // namespace aidra
