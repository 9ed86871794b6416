#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/input/InputEvent.hpp"
#include "core/input/PointerGeometry.hpp"
#include "core/session/KeyEvent.hpp"
#include "core/session/PointerEvent.hpp"

namespace aidra {

// Turns the technician's pointer and key events into synthetic events on the host, and
// remembers what it holds pressed so that everything can be released at the end.
// Safe from any thread; the poster and the two queries are called outside the lock.
class InputInjector {
public:
    using Query = std::function<bool()>;
    // Seconds since 1970, for the multi-click interval.
    using WallClock = std::function<double()>;

    InputInjector(PointerGeometry geometry, std::shared_ptr<InputPoster> poster, Query isAccessibilityGranted,
                  Query isSecureInput, WallClock wallClock = systemWallClock);

    // Posts at most one event. Throws InputError.
    void pointer(const PointerEvent& event);
    // Posts exactly one event on success. Throws InputError.
    void key(const KeyEvent& event);
    // Releases every held key (last pressed first), then every held button; returns how many
    // events were posted. Asks no permission and never throws.
    std::int64_t releaseAll();

    void setGeometry(PointerGeometry geometry);
    PointerGeometry geometry() const;

    static double systemWallClock();

private:
    struct HeldKey {
        std::uint16_t code;
        KeyEvent::Modifiers mods;
    };

    std::shared_ptr<InputPoster> poster_;
    Query isAccessibilityGranted_;
    Query isSecureInput_;
    WallClock wallClock_;

    mutable std::mutex mutex_;
    PointerGeometry geometry_;
    PointerEvent::Buttons lastButtons_;
    ClickTracker clicks_;
    std::vector<HeldKey> heldKeys_;
    std::vector<PointerButton> heldButtons_;
    PointerPoint lastPoint_;
};

}  // namespace aidra
