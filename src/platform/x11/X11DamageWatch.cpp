#include "platform/x11/X11DamageWatch.hpp"

#include <xcb/damage.h>

namespace aidra {

std::unique_ptr<X11DamageWatch> X11DamageWatch::open(const std::string& displayName, XRegion region,
                                                     std::function<void()> onDamage) {
    std::unique_ptr<X11DamageWatch> watch(new X11DamageWatch(displayName, region, std::move(onDamage)));
    if (!watch->damage_) return nullptr;
    watch->thread_ = std::thread([w = watch.get()] { w->loop(); });
    return watch;
}

X11DamageWatch::X11DamageWatch(const std::string& displayName, XRegion region, std::function<void()> onDamage)
    : connection_(displayName), region_(region), onDamage_(std::move(onDamage)) {
    xcb_connection_t* c = connection_.get();
    if (!connection_.startDamage()) return;
    damageEvent_ = connection_.firstEvent(&xcb_damage_id) + XCB_DAMAGE_NOTIFY;
    damage_ = xcb_generate_id(c);
    // Every drawing reported, whatever was reported before: no report is swallowed by a region
    // the watch has not emptied yet.
    xcb_damage_create(c, damage_, connection_.root(), XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    connection_.sync();
    // The server reports the whole screen once as the object is made: nothing was drawn, and
    // the capture reads its first frame after this anyway.
    while (XReply<xcb_generic_event_t> ev{xcb_poll_for_event(c)}) {
    }
    xcb_damage_subtract(c, damage_, XCB_NONE, XCB_NONE);
}

X11DamageWatch::~X11DamageWatch() {
    quit_.store(true);
    wakePipe_.wake();
    if (thread_.joinable()) thread_.join();
}

void X11DamageWatch::loop() {
    xcb_connection_t* c = connection_.get();
    while (!quit_.load() && !connection_.hasError()) {
        bool seen = false, inside = false;
        const bool any = XWakePipe::drain(connection_, [&](const xcb_generic_event_t* ev) {
            if ((ev->response_type & 0x7f) != damageEvent_) return;
            seen = true;
            const auto* d = reinterpret_cast<const xcb_damage_notify_event_t*>(ev);
            if (region_.intersects(d->area.x, d->area.y, d->area.width, d->area.height)) inside = true;
        });
        // The server keeps the union of what was reported; emptied so it does not grow.
        if (seen) xcb_damage_subtract(c, damage_, XCB_NONE, XCB_NONE);
        if (inside && !pending_.exchange(true)) onDamage_();
        if (!any) wakePipe_.wait(connection_);
    }
}

}  // namespace aidra
