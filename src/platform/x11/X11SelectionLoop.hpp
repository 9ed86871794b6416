#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <xcb/xcb.h>

#include "core/dispatch/Executor.hpp"
#include "core/proto/Bytes.hpp"
#include "platform/x11/XConnection.hpp"
#include "platform/x11/XWakePipe.hpp"

namespace aidra {

// One form of the data we serve as owner of a selection.
struct SelectionOffer {
    xcb_atom_t target = XCB_NONE;
    xcb_atom_t type = XCB_NONE;  // the property type written for it
    std::uint8_t format = 8;     // 8, 16 or 32
    std::shared_ptr<const Bytes> data;
};

// What a conversion brought back.
struct SelectionData {
    xcb_atom_t type = XCB_NONE;
    std::uint8_t format = 8;
    Bytes data;
};

// The X side of the clipboard: its own connection and window, and a thread that answers
// other clients' requests for what we own (large data in INCR steps, several targets at once
// through MULTIPLE) and counts the CLIPBOARD's changes from XFIXES. Work from other threads runs on that thread, one piece at
// a time, through run(); a piece may wait for the server's answer, and stops waiting when its
// operation is cancelled (the timeout, on the `timers` executor) or the link is lost.
class X11SelectionLoop : public std::enable_shared_from_this<X11SelectionLoop> {
public:
    // Throws X11Error::cannotConnect.
    X11SelectionLoop(const std::string& displayName, ExecutorRef timers, Duration timeout);
    ~X11SelectionLoop();
    void startThread();
    void stopThread();

    // Runs `work` on the loop's thread with a fresh operation number whose timeout (the one
    // given at construction, or `timeout`) starts now, and waits for it. `work` must not call run().
    template <class R>
    R run(std::function<R(std::uint64_t op)> work) {
        return run<R>(std::move(work), timeout_);
    }
    template <class R>
    R run(std::function<R(std::uint64_t op)> work, Duration timeout);

    // ---- On the loop's thread only (inside run) ----
    XConnection& connection() { return connection_; }
    xcb_atom_t clipboard() const { return clipboard_; }
    xcb_window_t window() const { return window_; }
    bool hasChangeEvents() const { return xfixesEvent_ != 0; }
    // The owner of CLIPBOARD now; every event the server sent before is handled first.
    std::optional<xcb_window_t> currentOwner();
    std::int64_t changeCount() const { return changeCount_; }
    // What we serve while we own CLIPBOARD; none once another client took it.
    const std::vector<SelectionOffer>* offers() const { return owned_ ? &owned_->offers : nullptr; }
    // Takes CLIPBOARD with these offers, or gives it up (owner None) when `offers` is none.
    // Whether the server made it so. With `time`, a claim that someone made after that time
    // wins over this one.
    bool own(std::optional<std::vector<SelectionOffer>> offers, std::uint64_t op,
             std::optional<xcb_timestamp_t> time = std::nullopt);
    // The server's time now; none when it does not answer in time.
    std::optional<xcb_timestamp_t> serverTime(std::uint64_t op);
    // Asks the desktop's clipboard manager (the owner of CLIPBOARD_MANAGER) to save everything
    // we offer and take CLIPBOARD over, serving its requests meanwhile; whether it said it did.
    bool saveWithManager(std::uint64_t op);
    // Serves what we own until another client takes CLIPBOARD (true), or the operation ends or
    // the link is lost (false).
    bool serveUntilTaken(std::uint64_t op);
    // Asks the owner of CLIPBOARD for `target`; none when it refuses, does not answer in time,
    // or sends more than `budget` bytes.
    std::optional<SelectionData> convert(xcb_atom_t target, std::size_t budget, std::uint64_t op);

private:
    struct Owned {
        xcb_timestamp_t time = 0;
        std::vector<SelectionOffer> offers;
    };
    struct Transfer;  // one INCR answer in progress
    struct Conversion {
        bool active = false;
        xcb_atom_t selection = XCB_NONE;
        bool notified = false;
        xcb_atom_t property = XCB_NONE;
        bool incremental = false;
        bool newValue = false;
    };

    void loop();
    bool pump(const std::function<bool()>& done, std::uint64_t op);
    void handle(const xcb_generic_event_t* event);
    void answer(const xcb_selection_request_event_t& request);
    bool supply(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property);
    bool supplyEach(xcb_window_t requestor, xcb_atom_t property);
    bool awaitNotify(xcb_atom_t selection, xcb_atom_t target, xcb_atom_t property, xcb_timestamp_t time, std::uint64_t op);
    void continueTransfer(xcb_window_t window, xcb_atom_t property);
    void dropTransfer(std::uint64_t id);
    bool isCancelled(std::uint64_t op);
    void cancel(std::uint64_t op);
    void post(std::function<void()> job);
    std::size_t chunkBytes() const;

    XConnection connection_;
    ExecutorRef timers_;
    Duration timeout_;
    xcb_window_t window_ = XCB_NONE;
    xcb_atom_t clipboard_, targets_, timestamp_, multiple_, incr_, atomType_, integer_, transferProperty_, timeProperty_;
    std::uint8_t xfixesEvent_ = 0;
    XWakePipe wakePipe_;
    std::thread thread_;

    std::mutex mutex_;  // guards the four below
    std::deque<std::function<void()>> jobs_;
    std::map<std::uint64_t, bool> operations_;  // running: whether cancelled
    std::uint64_t nextOp_ = 1;
    bool quit_ = false;

    // Loop thread only.
    std::int64_t changeCount_ = 0;
    std::vector<std::pair<xcb_window_t, xcb_timestamp_t>> ownChanges_;  // our own, not counted twice
    std::optional<Owned> owned_;
    std::vector<std::unique_ptr<Transfer>> transfers_;
    std::uint64_t nextTransfer_ = 1;
    Conversion conversion_;
    std::optional<xcb_timestamp_t> time_;
    bool awaitingTime_ = false;
};

template <class R>
R X11SelectionLoop::run(std::function<R(std::uint64_t op)> work, Duration timeout) {
    std::uint64_t op;
    {
        std::lock_guard lk(mutex_);
        op = nextOp_++;
        operations_.emplace(op, false);
    }
    auto timer = timers_->postAfter(timeout, [weak = weak_from_this(), op] {
        if (auto self = weak.lock()) self->cancel(op);
    });
    std::promise<R> result;
    auto future = result.get_future();
    post([&result, &work, op] {
        try {
            result.set_value(work(op));
        } catch (...) {
            result.set_exception(std::current_exception());
        }
    });
    R value = future.get();
    timer->cancel();
    {
        std::lock_guard lk(mutex_);
        operations_.erase(op);
    }
    return value;
}

}  // namespace aidra
