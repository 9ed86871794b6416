#pragma once
#include <memory>
#include <string>

#include "core/clipboard/ClipboardAccess.hpp"
#include "core/dispatch/Executor.hpp"

namespace aidra {

class X11SelectionLoop;

// The X11 CLIPBOARD selection behind the guard's interface, with an owner and requestor of
// our own on a thread of its own. The change counter counts XFIXES reports of new owners
// plus our own writes. A copy holds every target the owner offers (large ones fetched in INCR
// steps); a write or restore makes us the owner, serving the data byte for byte for as long
// as this object lives and nobody else takes the selection.
class X11Clipboard final : public ClipboardAccess {
public:
    struct Settings {
        std::string displayName;  // empty: $DISPLAY
        // The longest one read, copy or write may wait for the owner and the server.
        Duration timeout = std::chrono::seconds(2);
    };

    // `timers` runs the timeouts; it must not be the thread that calls this object.
    // Throws X11Error::cannotConnect.
    X11Clipboard(Settings settings, ExecutorRef timers);
    ~X11Clipboard() override;

    std::optional<std::string> readText() override;
    void setText(const std::string& text) override { writeText(text); }
    // None without XFIXES, which alone reports other clients' changes.
    std::optional<std::int64_t> changeCount() override;
    std::optional<ClipboardSnapshot> snapshot() override;
    bool restore(const ClipboardSnapshot& snapshot) override;
    bool writeText(const std::string& text) override;

private:
    std::shared_ptr<X11SelectionLoop> loop_;
};

}  // namespace aidra
