/*
 * Gives tests extra X clients on their own server. TestClient wraps one xcb connection and draws
 * on the root window, moves and reads the pointer, reads the keyboard, waits for events with a
 * deadline and answers selection requests. TestSelectionOwner uses a TestClient to own CLIPBOARD
 * from a serving thread, and sends large values in INCR pieces as the requestor deletes the
 * property. TestClipboardManager owns CLIPBOARD_MANAGER. On a SAVE_TARGETS request it fetches the
 * listed targets with one MULTIPLE conversion and gives the copy to a new TestSelectionOwner
 * before it answers. Each owner's destructor sends a quit client message and joins its thread, and
 * the thread also ends if the connection fails.
 */
#pragma once
// Test support for the X11 tests: another client of the test's X server that draws, looks at
// the pointer and keyboard, and owns the CLIPBOARD the way an application does.
#include <poll.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include "core/proto/Bytes.hpp"
#include "support/Waiter.hpp"

namespace aidra::testing {

// Holds xcb replies and events, which xcb allocates with malloc, so they are released with
// std::free. A null pointer is allowed and frees nothing.
template <class T>
using Owned = std::unique_ptr<T, decltype(&std::free)>;
template <class T>
Owned<T> owned(T* p) {
    return Owned<T>(p, &std::free);
}

// Pixels as the server keeps them at depth 24: 0x00RRGGBB.
using Pixels = std::vector<std::uint32_t>;

// Makes the same pixels for the same seed, so a test can compare what it reads back. Each pixel
// advances a 32-bit multiply-add state, wrapping as unsigned arithmetic does, and keeps its top 24
// bits through s >> 8. Those bits fill 0x00RRGGBB exactly.
inline Pixels noise(int w, int h, std::uint32_t seed) {
    Pixels p(static_cast<std::size_t>(w) * h);
    std::uint32_t s = seed;
    for (auto& v : p) {
        s = s * 1664525u + 1013904223u;
        v = s >> 8;
    }
    return p;
}

class TestClient {
public:
    // xcb_connect returns a connection object even when it fails, so failure is found with
    // xcb_connection_has_error and thrown as runtime_error. The first screen is used, with a
    // graphics context that has all default values on its root.
    explicit TestClient(const std::string& display) {
        c = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(c)) throw std::runtime_error("cannot connect to " + display);
        screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        root = screen->root;
        gc = xcb_generate_id(c);
        xcb_create_gc(c, gc, root, 0, nullptr);
    }
    ~TestClient() { xcb_disconnect(c); }
    TestClient(const TestClient&) = delete;

    // Draws `pixels` (w × h) on the root window at (x, y).
    void put(int x, int y, int w, int h, const Pixels& pixels) {
        // Splits the image into strips of about 200000 bytes, because one PutImage request has a
        // bounded size. For w = 1000 that is 200000 / 4000 = 50 rows per request. A row wider than
        // 200000 bytes still goes as one row per request, through the max(1, …).
        const int rowsPerStrip = std::max(1, 200000 / (w * 4));
        for (int top = 0; top < h; top += rowsPerStrip) {
            const int rows = std::min(rowsPerStrip, h - top);
            // Each strip starts `top` rows into `pixels`, which must hold at least w × h values
            // stored row by row, 4 bytes each, with no padding between rows.
            xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, gc, static_cast<std::uint16_t>(w),
                          static_cast<std::uint16_t>(rows), static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y + top), 0, screen->root_depth,
                          static_cast<std::uint32_t>(w * rows * 4),
                          reinterpret_cast<const std::uint8_t*>(pixels.data() + static_cast<std::size_t>(top) * w));
        }
        // Makes sure the server has drawn every strip before put returns, so a following read sees
        // the new pixels.
        sync();
    }
    // Builds a one-colour buffer of w × h pixels and draws it through put, which also syncs.
    void fill(int x, int y, int w, int h, std::uint32_t rgb) { put(x, y, w, h, Pixels(static_cast<std::size_t>(w) * h, rgb)); }

    // Makes one round trip. The GetInputFocus reply arrives only after the server has processed
    // every earlier request on this connection, so their effects are in place when sync returns.
    // The reply itself is thrown away.
    void sync() { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

    void warp(int x, int y) {
        // Source window None means the move is not limited to a source area. The coordinates are
        // absolute on the root window.
        xcb_warp_pointer(c, XCB_NONE, root, 0, 0, 0, 0, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
        sync();
    }
    struct Pointer {
        int x, y;
        std::uint16_t mask;
    };
    // Gives root coordinates and the mask of held buttons and modifiers at the time of the query.
    Pointer pointer() {
        auto r = owned(xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr));
        return {r->root_x, r->root_y, r->mask};
    }
    bool keyDown(std::uint8_t keycode) {
        auto r = owned(xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr));
        // The keymap is a 32-byte bitmap with one bit per keycode. For example, keycode 38 is byte
        // 38 / 8 = 4, bit 38 % 8 = 6.
        return (r->keys[keycode / 8] >> (keycode % 8)) & 1;
    }
    int keysDown() {
        auto r = owned(xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr));
        int n = 0;
        // Counts every set bit of the 256-key bitmap, so two held keys give 2.
        for (auto b : r->keys) n += __builtin_popcount(b);
        return n;
    }

    // A mapped window that takes the keyboard focus, receiving `events`.
    xcb_window_t window(int x, int y, int w, int h, std::uint32_t events) {
        const xcb_window_t win = xcb_generate_id(c);
        // The values follow the bit order of the value mask: override-redirect (1) comes before
        // the event mask. Override-redirect keeps a window manager from framing or moving the
        // window. STRUCTURE_NOTIFY is added so the MapNotify waited for below is delivered.
        const std::uint32_t values[] = {1, events | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, win, root, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                          static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_map_window(c, win);
        xcb_flush(c);
        // Focus can only be given to a viewable window, so the map must be complete before
        // SetInputFocus. Other events read while waiting here are thrown away.
        next([](const xcb_generic_event_t* e) { return (e->response_type & 0x7f) == XCB_MAP_NOTIFY; });
        // If the window goes away, focus reverts to PointerRoot.
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, win, XCB_CURRENT_TIME);
        sync();
        return win;
    }

    // The next event that `match` accepts, waiting at most `timeout`.
    Owned<xcb_generic_event_t> next(const std::function<bool(const xcb_generic_event_t*)>& match,
                                    std::chrono::milliseconds timeout = kWait) {
        // First drains the events already queued, freeing each one that `match` rejects. Then it
        // sleeps on the connection's socket for what is left of the deadline.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            // Rejected events are lost to later callers. Only events that match are handed back.
            while (auto e = owned(xcb_poll_for_event(c)))
                if (match(e.get())) return e;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
            // On timeout or a poll error it returns a null Owned, so callers must check the
            // result. A wake-up that brought only replies just loops and checks the deadline
            // again.
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return owned<xcb_generic_event_t>(nullptr);
        }
    }

    xcb_atom_t atom(const std::string& name) {
        // only_if_exists is 0, so an unknown name is created rather than answered with None.
        auto r = owned(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
        return r->atom;
    }
    // Hands each event to `handle` until a client message of type `quit` comes or the link ends.
    void serveUntil(xcb_atom_t quit, const std::function<void(const xcb_generic_event_t*)>& handle) {
        // xcb_wait_for_event blocks and returns null once the connection fails, which ends the
        // loop.
        while (auto e = owned(xcb_wait_for_event(c))) {
            // The low 7 bits are compared because an event sent with SendEvent, as the quit
            // message is, arrives with the high bit set.
            if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
                reinterpret_cast<xcb_client_message_event_t*>(e.get())->type == quit)
                return;
            handle(e.get());
        }
    }
    // A client message of `type` to the client that made `window` (to stop its serving thread).
    void message(xcb_window_t window, xcb_atom_t type) {
        // The mask is empty, so the server delivers the event only to the client that created
        // `window`, whatever events it selected. Format 32 with zeroed data carries nothing but
        // the type.
        xcb_client_message_event_t m{};
        m.response_type = XCB_CLIENT_MESSAGE;
        m.format = 32;
        m.window = window;
        m.type = type;
        xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
        xcb_flush(c);
    }
    // The answer to a selection request: `property` holds the value, or is None for a refusal.
    void notify(xcb_window_t requestor, xcb_atom_t selection, xcb_atom_t target, xcb_atom_t property, xcb_timestamp_t time) {
        // The event goes to the requestor's window with an empty mask, so it reaches the
        // requestor's client. `time` should echo the request's time so the requestor can match the
        // answer to its request.
        xcb_selection_notify_event_t n{};
        n.response_type = XCB_SELECTION_NOTIFY;
        n.time = time;
        n.requestor = requestor;
        n.selection = selection;
        n.target = target;
        n.property = property;
        xcb_send_event(c, 0, requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&n));
        xcb_flush(c);
    }
    xcb_window_t selectionOwner(const std::string& selection) {
        // Gives None when no client owns the selection.
        auto r = owned(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom(selection)), nullptr));
        return r->owner;
    }
    // Waits until the owner of `selection` is one that `done` accepts, from the server's reports
    // of each new owner; whether it came within `timeout`.
    bool waitForOwner(const std::string& selection, const std::function<bool(xcb_window_t)>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        // XFixes requests need the version query first. A failed query or a missing extension
        // gives false without any waiting.
        auto version = owned(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
        const auto* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
        if (!version || !xfixes || !xfixes->present) return false;
        // XFixes event codes are offsets from the extension's first event number, which the server
        // assigns.
        const std::uint8_t notify = xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY;
        // Selecting on the root for a new owner, a destroyed owner window and a closed owner
        // client wakes the loop on every kind of owner change.
        xcb_xfixes_select_selection_input(c, root, atom(selection), XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                                                         XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                                                         XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        sync();
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        // The owner is checked before each wait, so an owner that is already accepted returns true
        // at once. A change made between the selection and the first check is still caught. Each
        // event only triggers a new check.
        while (!done(selectionOwner(selection))) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // Other events that arrive during the wait are thrown away by next.
            if (left.count() <= 0 || !next([&](const xcb_generic_event_t* e) { return (e->response_type & 0x7f) == notify; }, left))
                return false;
        }
        return true;
    }

    // The connection, its first screen, that screen's root window and the default graphics
    // context. They are public so the owner classes can issue raw xcb calls on them.
    xcb_connection_t* c;
    xcb_screen_t* screen;
    xcb_window_t root;
    xcb_gcontext_t gc;
};

// An application that owns CLIPBOARD: it serves TARGETS and its own targets (large ones in
// INCR steps), or, when `answers` is false, never answers at all.
class TestSelectionOwner {
public:
    // `name` is interned as the target's atom. `data` is sent as 8-bit items with the target atom
    // as the property type.
    struct Target {
        std::string name;
        Bytes data;
    };
    // Values larger than this go in INCR steps of at most this many bytes each. A value of exactly
    // 65536 bytes is still sent whole.
    static constexpr std::size_t incrChunk = 64 * 1024;

    TestSelectionOwner(const std::string& display, std::vector<Target> targets, bool answers = true)
        : client_(display), answers_(answers) {
        // Targets are kept by atom. emplace keeps the first of two targets with the same name.
        for (auto& t : targets) targets_.emplace(client_.atom(t.name), std::move(t.data));
        clipboard_ = client_.atom("CLIPBOARD");
        targetsAtom_ = client_.atom("TARGETS");
        incr_ = client_.atom("INCR");
        quit_ = client_.atom("AIDRA_TEST_QUIT");
        window_ = xcb_generate_id(client_.c);
        // The window selects PropertyChange so it hears about its own property change below. Later
        // it also hears about requestors' windows it selects on.
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(client_.c, XCB_COPY_FROM_PARENT, window_, client_.root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        // A real timestamp, as applications take it, from a property change.
        xcb_change_property(client_.c, XCB_PROP_MODE_APPEND, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
        // Appending zero bytes changes nothing, but ChangeProperty still produces a
        // PropertyNotify, and that event carries a server timestamp.
        xcb_flush(client_.c);
        auto e = client_.next([](const xcb_generic_event_t* e) { return (e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY; });
        const xcb_timestamp_t time = reinterpret_cast<xcb_property_notify_event_t*>(e.get())->time;
        // Ownership is taken with that timestamp instead of CurrentTime.
        xcb_set_selection_owner(client_.c, window_, clipboard_, time);
        // The sync makes sure CLIPBOARD is owned before the constructor returns.
        client_.sync();
        // The thread starts last, so every field it reads is already set.
        thread_ = std::thread([this] { serve(); });
    }
    ~TestSelectionOwner() {
        // INCR transfers still in progress are abandoned when the thread stops.
        client_.message(window_, quit_);
        thread_.join();
    }

    xcb_window_t window() const { return window_; }
    // Guarded by the mutex because the serving thread increments the count.
    int requests() {
        std::lock_guard lk(mutex_);
        return requests_;
    }
    // Waits until `n` requests arrived.
    bool waitForRequests(int n) {
        std::unique_lock lk(mutex_);
        // Gives false if kWait passes before `n` requests have arrived.
        return seen_.wait_for(lk, kWait, [&] { return requests_ >= n; });
    }

private:
    // One INCR transfer in progress, keyed by requestor window and property. `data` points into
    // targets_, which is not changed after construction, so the pointer stays valid.
    struct Transfer {
        xcb_window_t requestor;
        xcb_atom_t property, type;
        const Bytes* data;
        std::size_t offset = 0;
    };

    void serve() {
        client_.serveUntil(quit_, [this](const xcb_generic_event_t* e) {
            const auto type = e->response_type & 0x7f;
            if (type == XCB_SELECTION_REQUEST) {
                {
                    std::lock_guard lk(mutex_);
                    // Every SelectionRequest is counted, including refused ones and those left
                    // unanswered when answers_ is false.
                    ++requests_;
                }
                seen_.notify_all();
                // With answers_ false the request is counted but no SelectionNotify is ever sent,
                // so requestors wait until their own timeout.
                if (answers_) answer(*reinterpret_cast<const xcb_selection_request_event_t*>(e));
            } else if (type == XCB_PROPERTY_NOTIFY) {
                const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
                // A requestor deleting its property asks for the next INCR piece. Only deletions
                // matter. The new values this client writes also raise notices, and those are
                // ignored.
                if (p->state == XCB_PROPERTY_DELETE) continueTransfer(p->window, p->atom);
            }
        });
    }

    // Sends up to incrChunk bytes from `offset`. When all bytes have been sent, the next deletion
    // writes a zero-length property, which ends the INCR transfer, and the entry is removed.
    // Example: 150000 bytes go as 65536, 65536 and 18928, then 0. A deletion with no matching
    // transfer is ignored.
    void continueTransfer(xcb_window_t requestor, xcb_atom_t property) {
        for (auto it = transfers_.begin(); it != transfers_.end(); ++it) {
            if (it->requestor != requestor || it->property != property) continue;
            const std::size_t n = std::min(incrChunk, it->data->size() - it->offset);
            xcb_change_property(client_.c, XCB_PROP_MODE_REPLACE, it->requestor, it->property, it->type, 8,
                                static_cast<std::uint32_t>(n), it->data->data() + it->offset);
            it->offset += n;
            if (n == 0) transfers_.erase(it);
            xcb_flush(client_.c);
            return;
        }
    }

    void answer(const xcb_selection_request_event_t& r) {
        xcb_connection_t* c = client_.c;
        xcb_atom_t property = r.property;
        if (r.target == targetsAtom_) {
            // TARGETS lists itself first, then every target atom in ascending atom order, which is
            // the map's order. They are written as 32-bit ATOM items.
            std::vector<xcb_atom_t> atoms{targetsAtom_};
            for (auto& [a, _] : targets_) atoms.push_back(a);
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, r.requestor, property, XCB_ATOM_ATOM, 32,
                                static_cast<std::uint32_t>(atoms.size()), atoms.data());
        } else if (auto it = targets_.find(r.target); it != targets_.end()) {
            if (it->second.size() > incrChunk) {
                const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
                // Selects PropertyChange on the requestor's window, which is another client's
                // window. This only sets this client's own mask there, so the deletions that drive
                // continueTransfer reach this client.
                xcb_change_window_attributes(c, r.requestor, XCB_CW_EVENT_MASK, &mask);
                const auto size = static_cast<std::uint32_t>(it->second.size());
                // The INCR property holds the total size as one 32-bit number. The first piece
                // goes out only after the requestor deletes this property.
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, r.requestor, property, incr_, 32, 1, &size);
                transfers_.push_back({r.requestor, property, r.target, &it->second});
            } else {
                // A small value is written whole, with the target atom as the property type.
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, r.requestor, property, r.target, 8,
                                    static_cast<std::uint32_t>(it->second.size()), it->second.data());
            }
        } else {
            // An unknown target is refused with property None in the notify.
            property = XCB_NONE;
        }
        // The notify echoes the request's selection, target and time.
        client_.notify(r.requestor, r.selection, r.target, property, r.time);
    }

    TestClient client_;
    bool answers_;
    // Target atom to value. It is filled in the constructor only.
    std::map<xcb_atom_t, Bytes> targets_;
    xcb_atom_t clipboard_, targetsAtom_, incr_, quit_;
    xcb_window_t window_;
    // Touched only by the serving thread, so it has no lock.
    std::vector<Transfer> transfers_;
    // Guards requests_. seen_ wakes waitForRequests on each new request.
    std::mutex mutex_;
    std::condition_variable seen_;
    int requests_ = 0;
    std::thread thread_;
};

// A desktop's clipboard manager: it owns CLIPBOARD_MANAGER and, asked to save the CLIPBOARD
// (the SAVE_TARGETS target with the list of targets in the named property), fetches them all
// in one MULTIPLE request, takes the CLIPBOARD over with the copy (a TestSelectionOwner) and
// only then answers. Small values only: a piece sent in INCR steps makes it refuse.
class TestClipboardManager {
public:
    // Stores the display name to open the saved copy's connection later. Interns every atom the
    // serving thread compares against before that thread starts.
    explicit TestClipboardManager(const std::string& display) : display_(display), client_(display) {
        xcb_connection_t* c = client_.c;
        manager_ = client_.atom("CLIPBOARD_MANAGER");
        saveTargets_ = client_.atom("SAVE_TARGETS");
        clipboard_ = client_.atom("CLIPBOARD");
        multiple_ = client_.atom("MULTIPLE");
        atomPair_ = client_.atom("ATOM_PAIR");
        quit_ = client_.atom("AIDRA_TEST_QUIT");
        window_ = xcb_generate_id(c);
        // The window selects no events. SelectionRequest and SelectionNotify reach it anyway,
        // because the server sends those without a mask.
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, client_.root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        // Takes CLIPBOARD_MANAGER at CurrentTime, and the sync completes it before the thread
        // starts.
        xcb_set_selection_owner(c, window_, manager_, XCB_CURRENT_TIME);
        client_.sync();
        thread_ = std::thread([this] { serve(); });
    }
    ~TestClipboardManager() {
        // After the join, saved_ is destroyed with the other members, and its own destructor stops
        // the saved copy's thread.
        client_.message(window_, quit_);
        thread_.join();
    }

    // The window that serves the saved copy; none before a save.
    xcb_window_t clipboardWindow() {
        // Locked because the serving thread replaces saved_ after a save.
        std::lock_guard lk(mutex_);
        return saved_ ? saved_->window() : XCB_NONE;
    }
    // The targets asked to be saved, in the order of the request.
    std::vector<std::string> savedTargets() {
        std::lock_guard lk(mutex_);
        return savedTargets_;
    }

private:
    // The SAVE_TARGETS request waiting for its answer until the MULTIPLE conversion comes back.
    struct Request {
        xcb_window_t requestor;
        xcb_atom_t property;
        xcb_timestamp_t time;
    };

    void serve() {
        client_.serveUntil(quit_, [this](const xcb_generic_event_t* e) {
            const auto type = e->response_type & 0x7f;
            if (type == XCB_SELECTION_REQUEST) {
                saveTargets(*reinterpret_cast<const xcb_selection_request_event_t*>(e));
            } else if (type == XCB_SELECTION_NOTIFY && pending_) {
                const auto& n = *reinterpret_cast<const xcb_selection_notify_event_t*>(e);
                // Only the answer to this window's own MULTIPLE conversion of CLIPBOARD counts.
                // Property MULTIPLE means the owner converted it. None means it refused, and the
                // save is then answered as failed.
                if (n.requestor == window_ && n.selection == clipboard_ && n.target == multiple_) save(n.property == multiple_);
            }
        });
    }

    // Asks for every target named in the request at once, in one MULTIPLE conversion.
    void saveTargets(const xcb_selection_request_event_t& r) {
        // A request for another selection or target, one with property None, or a second save
        // while one is pending is refused at once with property None.
        if (r.selection != manager_ || r.target != saveTargets_ || r.property == XCB_NONE || pending_) {
            finish({r.requestor, XCB_NONE, r.time}, false);
            return;
        }
        pending_ = Request{r.requestor, r.property, r.time};
        // The list is read from the requestor's property without deleting it. An absent property
        // gives no targets, and the MULTIPLE then carries no pairs.
        targets_ = atomsOf(r.requestor, r.property, XCB_ATOM_ATOM, false);
        std::vector<xcb_atom_t> pairs;
        // Gives each target its own result property. For example, targets [A, B] become [A,
        // AIDRA_TEST_SAVED_0, B, AIDRA_TEST_SAVED_1].
        for (std::size_t i = 0; i < targets_.size(); ++i) {
            pairs.push_back(targets_[i]);
            pairs.push_back(client_.atom("AIDRA_TEST_SAVED_" + std::to_string(i)));
        }
        // The ATOM_PAIR list goes in the MULTIPLE property on this window before the conversion,
        // because the owner reads the pairs from there. The owner stores each value in its paired
        // property and may replace a failed target with None.
        xcb_change_property(client_.c, XCB_PROP_MODE_REPLACE, window_, multiple_, atomPair_, 32,
                            static_cast<std::uint32_t>(pairs.size()), pairs.data());
        // Uses the SAVE_TARGETS request's timestamp for the conversion.
        xcb_convert_selection(client_.c, window_, clipboard_, multiple_, multiple_, r.time);
        xcb_flush(client_.c);
    }

    // Reads and deletes a property of `window`; empty when it is absent or of another type.
    std::vector<xcb_atom_t> atomsOf(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, bool remove) {
        // long_length counts 4-byte units, so at most 4096 atoms are read. When the type differs,
        // the server sends no value, so the result is empty either way.
        auto r = owned(xcb_get_property_reply(client_.c, xcb_get_property(client_.c, remove, window, property, type, 0, 4096),
                                              nullptr));
        if (!r || r->format != 32) return {};
        const auto* v = static_cast<const xcb_atom_t*>(xcb_get_property_value(r.get()));
        // The value length is in bytes, so dividing by 4 gives the number of atoms.
        return std::vector<xcb_atom_t>(v, v + xcb_get_property_value_length(r.get()) / 4);
    }

    void save(bool converted) {
        std::vector<TestSelectionOwner::Target> copy;
        std::vector<std::string> names;
        // The pair list is read back and deleted. The owner may have marked refused pairs with
        // None in it.
        const auto pairs = converted ? atomsOf(window_, multiple_, atomPair_, true) : std::vector<xcb_atom_t>{};
        // The save can only be complete if the owner returned as many pairs as were asked for.
        bool complete = converted && pairs.size() == 2 * targets_.size();
        for (std::size_t i = 0; complete && i < targets_.size(); ++i) {
            // Reads and deletes each value, up to 1 << 20 four-byte units, of any type.
            auto r = owned(xcb_get_property_reply(
                client_.c, xcb_get_property(client_.c, 1, window_, pairs[2 * i + 1], XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), nullptr));
            // A target replaced by None, a missing reply or an INCR-typed value makes the whole
            // save fail. No partial copy is kept.
            if (pairs[2 * i] == XCB_NONE || !r || r->type == client_.atom("INCR")) {
                complete = false;
                break;
            }
            const auto* v = static_cast<const std::uint8_t*>(xcb_get_property_value(r.get()));
            auto name = owned(xcb_get_atom_name_reply(client_.c, xcb_get_atom_name(client_.c, targets_[i]), nullptr));
            names.emplace_back(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get()));
            copy.push_back({names.back(), Bytes(v, v + xcb_get_property_value_length(r.get()))});
        }
        if (complete) {
            // The copy's owner is built outside the lock. Its constructor takes CLIPBOARD over
            // before the requestor is answered below.
            auto saved = std::make_unique<TestSelectionOwner>(display_, std::move(copy));
            std::lock_guard lk(mutex_);
            saved_ = std::move(saved);
            savedTargets_ = std::move(names);
        }
        // The requestor is answered only after the copy owns CLIPBOARD, or with None when the save
        // failed.
        finish(*pending_, complete);
        pending_.reset();
    }

    void finish(const Request& r, bool saved) {
        // The answer is for the CLIPBOARD_MANAGER selection and the SAVE_TARGETS target, with the
        // requestor's property on success.
        client_.notify(r.requestor, manager_, saveTargets_, saved ? r.property : XCB_NONE, r.time);
    }

    // Used to open the saved copy's own connection.
    std::string display_;
    TestClient client_;
    xcb_atom_t manager_, saveTargets_, clipboard_, multiple_, atomPair_, quit_;
    xcb_window_t window_;
    std::optional<Request> pending_;      // the serving thread's
    std::vector<xcb_atom_t> targets_;     // the serving thread's
    // Guards saved_ and savedTargets_, which the serving thread writes and test threads read.
    std::mutex mutex_;
    std::unique_ptr<TestSelectionOwner> saved_;
    std::vector<std::string> savedTargets_;
    std::thread thread_;
};

}  // namespace aidra::testing
