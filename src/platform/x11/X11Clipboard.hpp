#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/clipboard/ClipboardAccess.hpp"
#include "core/dispatch/Executor.hpp"

namespace aidra {

class X11SelectionLoop;

// The X11 CLIPBOARD selection behind the guard's interface, with an owner and requestor of
// our own on a thread of its own. The change counter counts XFIXES reports of new owners
// plus our own writes. A copy holds every target the owner offers (large ones fetched in INCR
// steps); a write or restore makes us the owner, serving the data byte for byte for as long
// as this object lives and nobody else takes the selection. X drops a selection whose owner
// has gone: handOver() passes it on before this program ends.
class X11Clipboard final : public ClipboardAccess {
public:
    struct Settings {
        std::string displayName;  // empty: $DISPLAY
        // The longest one read, copy or write may wait for the owner and the server.
        Duration timeout = std::chrono::seconds(2);
        // The program that keeps serving what we own once we have gone (X11ClipboardKeeper),
        // as its path and first arguments; empty: none.
        std::vector<std::string> keeper;
        // The longest the clipboard manager, then the keeper, may take to take the selection over.
        Duration handOverTimeout = std::chrono::seconds(10);
    };

    // Who serves what we owned once this program has gone.
    enum class HandOver : std::uint8_t {
        nothingOwned,      // we own nothing: nothing to pass on
        clipboardManager,  // the desktop's clipboard manager saved it
        keeper,            // a keeper process of ours serves it
        lost,              // nobody: it goes with us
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

    // Before this program ends: when we own CLIPBOARD, hands it to the clipboard manager when
    // one runs (ICCCM SAVE_TARGETS), else to a keeper process; waits until either has taken it.
    HandOver handOver();
    // The keeper's side: takes CLIPBOARD over from the window `owner` with a full copy of what
    // it serves. False when `owner` no longer holds it, the copy fails, or someone else took
    // the selection meanwhile (their claim wins).
    bool takeOver(std::uint32_t owner);
    // Serves what we own until another client takes CLIPBOARD (true), or `limit` passes or the
    // server goes (false).
    bool serveUntilTaken(Duration limit);

private:
    Settings settings_;
    std::shared_ptr<X11SelectionLoop> loop_;
};

}  // namespace aidra
