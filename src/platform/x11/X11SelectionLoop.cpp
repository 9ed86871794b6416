/*
 * Runs the X side of the clipboard on a connection and hidden window of its own. A loop thread
 * drains server events and runs jobs queued by run(). A job's calls (own, convert,
 * saveWithManager, serverTime) send a request and then pump events until a condition flips, the
 * operation is cancelled or the link fails, and handle() keeps answering other clients' requests
 * during the wait. The shared state is owned_ for what we serve, conversion_ for the single
 * conversion in flight, transfers_ for INCR answers, and changeCount_, which XFIXES bumps while
 * ownChanges_ keeps our own claims from counting twice.
 */
#include "platform/x11/X11SelectionLoop.hpp"

#include <algorithm>
#include <cstring>

#include <xcb/xfixes.h>

#include "platform/x11/X11Error.hpp"

namespace aidra {

// One answer sent in INCR steps: the requestor deletes each piece to ask for the next.
struct X11SelectionLoop::Transfer {
    // Lets the deadline timer drop only its own transfer, even if a later transfer reuses the same
    // requestor and property.
    std::uint64_t id = 0;
    xcb_window_t requestor = XCB_NONE;
    xcb_atom_t property = XCB_NONE;
    SelectionOffer offer;
    // Bytes of the offer already written; the next piece starts here.
    std::size_t offset = 0;
    bool finished = false;  // the empty closing piece is written
    // Cancelled when the closing piece is taken; otherwise it fires and posts dropTransfer.
    std::shared_ptr<Timer> deadline;
};

namespace {

// Answers at most this many INCR requests at once.
constexpr std::size_t kMaxTransfers = 16;
// Conversions asked for in one MULTIPLE request, at most.
constexpr std::uint32_t kMaxMultiple = 256;

// Bytes per property item, where any format other than 32 or 16 counts as 1: 12 bytes in format 16
// are 6 items.
std::size_t unitBytes(std::uint8_t format) { return format == 32 ? 4 : format == 16 ? 2 : 1; }

// Puts a value back to its initial state when the scope ends, however it ends.
template <class T>
struct ForgetOnExit {
    T& value;
    // Used on conversion_ so that every early return leaves active false, and a late
    // SelectionNotify is then ignored by handle().
    ~ForgetOnExit() { value = T{}; }
};

}  // namespace

X11SelectionLoop::X11SelectionLoop(const std::string& displayName, ExecutorRef timers, Duration timeout)
    : connection_(displayName), timers_(std::move(timers)), timeout_(timeout) {
    xcb_connection_t* c = connection_.get();
    clipboard_ = connection_.atom("CLIPBOARD");
    targets_ = connection_.atom("TARGETS");
    timestamp_ = connection_.atom("TIMESTAMP");
    multiple_ = connection_.atom("MULTIPLE");
    incr_ = connection_.atom("INCR");
    atomType_ = XCB_ATOM_ATOM;
    integer_ = XCB_ATOM_INTEGER;
    transferProperty_ = connection_.atom("AIDRA_SELECTION");
    timeProperty_ = connection_.atom("AIDRA_TIMESTAMP");

    // The 1x1 input-only window is only the selection owner and requestor, and the target of
    // PropertyNotify for its own properties.
    window_ = xcb_generate_id(c);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, connection_.root(), -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);

    // Without XFIXES, xfixesEvent_ stays 0 and changeCount_ moves only through own().
    if (connection_.startXFixes()) {
        // The XFIXES selection event code is the extension's first event plus the notify offset.
        xfixesEvent_ = connection_.firstEvent(&xcb_xfixes_id) + XCB_XFIXES_SELECTION_NOTIFY;
        xcb_xfixes_select_selection_input(c, window_, clipboard_,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    }
    // The round trip makes the server process the window and the selection input before use, and
    // throws if the link is already lost.
    connection_.sync();
}

X11SelectionLoop::~X11SelectionLoop() { stopThread(); }

void X11SelectionLoop::startThread() {
    thread_ = std::thread([this] { loop(); });
}

// Quit is set under the lock before the wake, so the loop sees it after its next drain. Without a
// started thread, this only sets quit_.
void X11SelectionLoop::stopThread() {
    {
        std::lock_guard lk(mutex_);
        quit_ = true;
    }
    wakePipe_.wake();
    if (thread_.joinable()) thread_.join();
}

// The wake returns a loop blocked in wait, so the job runs without waiting for a server event.
void X11SelectionLoop::post(std::function<void()> job) {
    {
        std::lock_guard lk(mutex_);
        jobs_.push_back(std::move(job));
    }
    wakePipe_.wake();
}

// Only operations registered by run() can be marked; unknown or finished numbers are ignored. The
// wake makes a waiting pump recheck.
void X11SelectionLoop::cancel(std::uint64_t op) {
    {
        std::lock_guard lk(mutex_);
        auto it = operations_.find(op);
        if (it == operations_.end()) return;
        it->second = true;
    }
    wakePipe_.wake();
}

bool X11SelectionLoop::isCancelled(std::uint64_t op) {
    std::lock_guard lk(mutex_);
    auto it = operations_.find(op);
    // Quitting counts as cancelling every operation, so each pump in progress ends.
    return quit_ || (it != operations_.end() && it->second);
}

void X11SelectionLoop::loop() {
    for (;;) {
        // Each event is handled here: requests are answered and the flags read by pump are set.
        const bool any = XWakePipe::drain(connection_, [this](const xcb_generic_event_t* ev) { handle(ev); });
        std::deque<std::function<void()>> jobs;
        bool quit;
        {
            std::lock_guard lk(mutex_);
            // Jobs are swapped out and run outside the lock, so they can post more.
            jobs.swap(jobs_);
            quit = quit_;
        }
        for (auto& job : jobs) job();  // after quit, they fail fast and still answer their callers
        // After running jobs the loop goes round again, so every job posted before quit still
        // runs.
        if (!jobs.empty()) continue;
        if (quit) break;
        if (!any) wakePipe_.wait(connection_);  // else answers may have been written: drain again
    }
}

// A nested event loop inside a job. done() is checked after each drain and before cancellation, so
// a result that arrives as the operation ends still counts. It sleeps only when a drain handled
// nothing.
bool X11SelectionLoop::pump(const std::function<bool()>& done, std::uint64_t op) {
    for (;;) {
        const bool any = XWakePipe::drain(connection_, [this](const xcb_generic_event_t* ev) { handle(ev); });
        if (done()) return true;
        if (connection_.hasError() || isCancelled(op)) return false;
        if (!any) wakePipe_.wait(connection_);
    }
}

void X11SelectionLoop::handle(const xcb_generic_event_t* event) {
    // The mask strips the flag the server sets on events sent with SendEvent, so those are handled
    // like any other.
    const std::uint8_t type = event->response_type & 0x7f;
    // Checked only when XFIXES was started, since 0 is the error response type.
    if (xfixesEvent_ && type == xfixesEvent_) {
        const auto* e = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
        if (e->selection != clipboard_) return;
        // Matching owner and timestamp erases one entry, so each change own() already counted is
        // skipped once.
        const auto own = std::find(ownChanges_.begin(), ownChanges_.end(), std::pair{e->owner, e->selection_timestamp});
        if (own != ownChanges_.end())
            ownChanges_.erase(own);  // counted when we made it
        else
            ++changeCount_;
        return;
    }
    switch (type) {
        case XCB_SELECTION_REQUEST:
            answer(*reinterpret_cast<const xcb_selection_request_event_t*>(event));
            break;
        case XCB_SELECTION_CLEAR: {
            const auto* e = reinterpret_cast<const xcb_selection_clear_event_t*>(event);
            // A clear timed before our claim belongs to an earlier ownership. Otherwise CLIPBOARD
            // is lost, which ends serveUntilTaken.
            if (e->selection == clipboard_ && owned_ && e->time >= owned_->time) owned_.reset();
            break;
        }
        case XCB_SELECTION_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
            // Only the first notify to our window for the active conversion counts; a property of
            // None means the owner refused.
            if (conversion_.active && e->requestor == window_ && e->selection == conversion_.selection &&
                !conversion_.notified) {
                conversion_.notified = true;
                conversion_.property = e->property;
            }
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (e->window == window_) {
                // awaitingTime_ keeps unrelated changes to this property from completing
                // serverTime.
                if (e->atom == timeProperty_ && awaitingTime_) {
                    time_ = e->time;
                    awaitingTime_ = false;
                } else if (e->atom == transferProperty_ && e->state == XCB_PROPERTY_NEW_VALUE &&
                           conversion_.incremental) {
                    // Flagged only during an INCR read, to say the owner wrote the next piece.
                    conversion_.newValue = true;
                }
            } else if (e->state == XCB_PROPERTY_DELETE) {
                // A delete on another window may be a requestor taking an INCR piece;
                // continueTransfer ignores any that match no transfer.
                continueTransfer(e->window, e->atom);
            }
            break;
        }
        default: break;
    }
}

std::size_t X11SelectionLoop::chunkBytes() const {
    // The server's limit is in 4-byte units.
    const std::size_t maxRequest = static_cast<std::size_t>(xcb_get_maximum_request_length(connection_.get())) * 4;
    // Leaves 1024 bytes for the request header and caps pieces at 256 KiB. A limit of 65535 units
    // gives 262140 − 1024 = 261116 bytes; a limit of 4096 bytes or less gives 3072.
    return std::min<std::size_t>(256 * 1024, maxRequest > 4096 ? maxRequest - 1024 : 3072);
}

void X11SelectionLoop::answer(const xcb_selection_request_event_t& r) {
    const xcb_atom_t property = r.property != XCB_NONE ? r.property : r.target;  // obsolete requestors
    bool answered = false;
    // Served only while we own CLIPBOARD, for requests naming our window, timed at CurrentTime or
    // no earlier than our claim.
    if (owned_ && r.owner == window_ && r.selection == clipboard_ &&
        (r.time == XCB_CURRENT_TIME || r.time >= owned_->time)) {
        // MULTIPLE needs a property that holds its pairs.
        if (r.target == multiple_)
            answered = r.property != XCB_NONE && supplyEach(r.requestor, r.property);
        else
            answered = supply(r.requestor, r.target, property);
    }
    // A notify is always sent, with None when refused, so the requestor never waits on us. With an
    // empty mask it goes to the client that created the requestor window.
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = r.time;
    notify.requestor = r.requestor;
    notify.selection = r.selection;
    notify.target = r.target;
    notify.property = answered ? property : XCB_NONE;
    xcb_send_event(connection_.get(), 0, r.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
}

bool X11SelectionLoop::supply(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property) {
    xcb_connection_t* c = connection_.get();
    if (target == targets_) {
        // TARGETS names the three built-in targets, then each offer's target.
        std::vector<xcb_atom_t> atoms{targets_, timestamp_, multiple_};
        for (const auto& o : owned_->offers) atoms.push_back(o.target);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, atomType_, 32,
                            static_cast<std::uint32_t>(atoms.size()), atoms.data());
        return true;
    }
    if (target == timestamp_) {
        // TIMESTAMP gives the time our claim was made.
        const std::uint32_t t = owned_->time;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, integer_, 32, 1, &t);
        return true;
    }
    const auto offer = std::find_if(owned_->offers.begin(), owned_->offers.end(),
                                    [&](const SelectionOffer& o) { return o.target == target; });
    if (offer == owned_->offers.end()) return false;
    const Bytes& data = *offer->data;
    // Data that fits one request is written whole; the count is in items, so 8 bytes in format 32
    // is 2.
    if (data.size() <= chunkBytes()) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, offer->type, offer->format,
                            static_cast<std::uint32_t>(data.size() / unitBytes(offer->format)), data.data());
        return true;
    }
    // At most 16 large answers run at once; more are refused.
    if (transfers_.size() >= kMaxTransfers) return false;
    auto t = std::make_unique<Transfer>();
    t->id = nextTransfer_++;
    t->requestor = requestor;
    t->property = property;
    t->offer = *offer;
    // A requestor that stops asking gives its place up after the timeout.
    t->deadline = timers_->postAfter(timeout_, [weak = weak_from_this(), id = t->id] {
        // The timer holds only a weak reference and posts the drop, because transfers_ belongs to
        // the loop thread.
        if (auto self = weak.lock()) self->post([self, id] { self->dropTransfer(id); });
    });
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Asks for PropertyNotify on the requestor's window, to learn when it deletes each piece.
    xcb_change_window_attributes(c, requestor, XCB_CW_EVENT_MASK, &mask);
    const auto size = static_cast<std::uint32_t>(std::min<std::size_t>(data.size(), UINT32_MAX));
    // The INCR property carries the total size, clamped to 32 bits; the first data piece follows
    // only once the requestor deletes it.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, incr_, 32, 1, &size);
    transfers_.push_back(std::move(t));
    return true;
}

// MULTIPLE: the property lists (target, property) pairs, each answered in turn; a target that
// cannot be given is replaced by None in the list.
bool X11SelectionLoop::supplyEach(xcb_window_t requestor, xcb_atom_t property) {
    xcb_connection_t* c = connection_.get();
    XReply<xcb_get_property_reply_t> list(xcb_get_property_reply(
        c, xcb_get_property(c, 0, requestor, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 2 * kMaxMultiple), nullptr));
    // A list in another format, or longer than the limit, refuses the whole request.
    if (!list || list->format != 32 || list->bytes_after > 0) return false;
    const auto* v = static_cast<const xcb_atom_t*>(xcb_get_property_value(list.get()));
    // The count is rounded down to whole pairs: 5 atoms give 2 pairs.
    std::vector<xcb_atom_t> pairs(v, v + xcb_get_property_value_length(list.get()) / 4 / 2 * 2);
    for (std::size_t i = 0; i < pairs.size(); i += 2)
        if (pairs[i] == multiple_ || pairs[i + 1] == XCB_NONE || !supply(requestor, pairs[i], pairs[i + 1]))
            pairs[i] = XCB_NONE;
    // The list goes back with its original type, with refused targets set to None.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, list->type, 32,
                        static_cast<std::uint32_t>(pairs.size()), pairs.data());
    return true;
}

void X11SelectionLoop::continueTransfer(xcb_window_t window, xcb_atom_t property) {
    const auto it = std::find_if(transfers_.begin(), transfers_.end(), [&](const std::unique_ptr<Transfer>& t) {
        return t->requestor == window && t->property == property;
    });
    // Deletes tied to no transfer are ignored.
    if (it == transfers_.end()) return;
    Transfer& t = **it;
    if (t.finished) {  // the closing piece was taken: done
        t.deadline->cancel();
        transfers_.erase(it);
        return;
    }
    const Bytes& data = *t.offer.data;
    const std::size_t unit = unitBytes(t.offer.format);
    // Pieces are whole units up to chunkBytes. For 600000 bytes in format 8 with 261116-byte
    // chunks, the pieces are 261116, 261116, 77768 and then 0.
    const std::size_t n = std::min(chunkBytes() / unit * unit, data.size() - t.offset);
    xcb_change_property(connection_.get(), XCB_PROP_MODE_REPLACE, t.requestor, t.property, t.offer.type,
                        t.offer.format, static_cast<std::uint32_t>(n / unit), data.data() + t.offset);
    t.offset += n;
    // The transfer stays until the requestor deletes the empty closing piece.
    if (n == 0) t.finished = true;
}

void X11SelectionLoop::dropTransfer(std::uint64_t id) {
    // Does nothing when the transfer already ended.
    std::erase_if(transfers_, [&](const std::unique_ptr<Transfer>& t) { return t->id == id; });
}

std::optional<xcb_window_t> X11SelectionLoop::currentOwner() {
    xcb_connection_t* c = connection_.get();
    XReply<xcb_get_selection_owner_reply_t> r(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard_), nullptr));
    // Events sent before the reply are queued by now.
    while (XReply<xcb_generic_event_t> ev{xcb_poll_for_queued_event(c)}) handle(ev.get());
    // None when the request failed, as on a lost link.
    if (!r) return std::nullopt;
    return r->owner;
}

std::optional<xcb_timestamp_t> X11SelectionLoop::serverTime(std::uint64_t op) {
    // An empty append to our own property brings back the server's time.
    time_.reset();
    // Set before the append so the PropertyNotify it causes is taken.
    awaitingTime_ = true;
    xcb_change_property(connection_.get(), XCB_PROP_MODE_APPEND, window_, timeProperty_, integer_, 32, 0, nullptr);
    if (!pump([&] { return time_.has_value(); }, op)) {
        // Cleared on failure so a late notify does not fill time_.
        awaitingTime_ = false;
        return std::nullopt;
    }
    return time_;
}

bool X11SelectionLoop::own(std::optional<std::vector<SelectionOffer>> offers, std::uint64_t op,
                           std::optional<xcb_timestamp_t> time) {
    // A real server time, rather than CurrentTime, gives answer() and the SelectionClear check a
    // claim time to compare with.
    if (!time) time = serverTime(op);
    if (!time) return false;
    const xcb_window_t newOwner = offers ? window_ : XCB_NONE;
    // owned_ is set before the request, so requests handled during currentOwner's drain are
    // answered.
    if (offers)
        owned_ = Owned{*time, std::move(*offers)};
    else
        owned_.reset();
    const std::pair change{newOwner, *time};
    // Recorded before the request, so the XFIXES notify it causes is matched and not counted.
    ownChanges_.push_back(change);
    xcb_set_selection_owner(connection_.get(), newOwner, clipboard_, *time);
    const auto owner = currentOwner();
    // When the server kept another owner, the claim and its record are rolled back.
    if (owner != newOwner) {
        if (newOwner != XCB_NONE) owned_.reset();
        std::erase(ownChanges_, change);
        return false;
    }
    // Counted once here, both for taking CLIPBOARD and for giving it up.
    ++changeCount_;
    return true;
}

bool X11SelectionLoop::awaitNotify(xcb_atom_t selection, xcb_atom_t target, xcb_atom_t property, xcb_timestamp_t time,
                                   std::uint64_t op) {
    // Reset so fields from an earlier conversion do not carry over.
    conversion_ = Conversion{};
    conversion_.active = true;
    conversion_.selection = selection;
    xcb_convert_selection(connection_.get(), window_, selection, target, property, time);
    return pump([&] { return conversion_.notified; }, op);
}

bool X11SelectionLoop::saveWithManager(std::uint64_t op) {
    xcb_connection_t* c = connection_.get();
    const xcb_atom_t manager = connection_.atom("CLIPBOARD_MANAGER");
    XReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, manager), nullptr));
    // Without a manager or anything owned, nothing is asked.
    if (!owner || owner->owner == XCB_NONE || !owned_) return false;
    const auto time = serverTime(op);
    if (!time) return false;
    // The targets to save, named in full: managers differ on what an absent list means.
    std::vector<xcb_atom_t> targets;
    for (const auto& o : owned_->offers) targets.push_back(o.target);
    const xcb_atom_t list = connection_.atom("AIDRA_SAVE_TARGETS");
    // The list sits on our own window and is named as the property of the SAVE_TARGETS request.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, list, atomType_, 32, static_cast<std::uint32_t>(targets.size()),
                        targets.data());
    const ForgetOnExit<Conversion> forget{conversion_};
    // The manager fetches the targets (the loop answers it meanwhile), then says whether it saved them.
    return awaitNotify(manager, connection_.atom("SAVE_TARGETS"), list, *time, op) && conversion_.property != XCB_NONE;
}

// owned_ clears only through a SelectionClear in handle() or through own() with none; requests are
// answered meanwhile.
bool X11SelectionLoop::serveUntilTaken(std::uint64_t op) { return pump([&] { return !owned_; }, op); }

std::optional<SelectionData> X11SelectionLoop::convert(xcb_atom_t target, std::size_t budget, std::uint64_t op) {
    xcb_connection_t* c = connection_.get();
    const ForgetOnExit<Conversion> forget{conversion_};

    // Deleted first so an old value is never read as the answer.
    xcb_delete_property(c, window_, transferProperty_);
    if (!awaitNotify(clipboard_, target, transferProperty_, XCB_CURRENT_TIME, op)) return std::nullopt;
    if (conversion_.property == XCB_NONE) return std::nullopt;  // refused

    // One word more than the budget: with a budget of 10, 3 words (12 bytes) are read. An 11-byte
    // value is rejected by the size check, and a 13-byte one by bytes_after.
    const auto words = static_cast<std::uint32_t>(std::min<std::size_t>(budget / 4 + 1, UINT32_MAX));
    auto read = [&]() {
        // Every read deletes the property, which during INCR asks for the next piece.
        return XReply<xcb_get_property_reply_t>(xcb_get_property_reply(
            c, xcb_get_property(c, 1, window_, conversion_.property, XCB_GET_PROPERTY_TYPE_ANY, 0, words), nullptr));
    };
    auto first = read();
    if (!first || first->bytes_after > 0) return std::nullopt;
    SelectionData out;
    if (first->type != incr_) {
        const auto* v = static_cast<const std::uint8_t*>(xcb_get_property_value(first.get()));
        const auto n = static_cast<std::size_t>(xcb_get_property_value_length(first.get()));
        if (n > budget) return std::nullopt;
        out.type = first->type;
        // A format of 0 means the property was absent; it is treated as 8.
        out.format = first->format ? first->format : 8;
        out.data.assign(v, v + n);
        return out;
    }
    // INCR: deleting the property (done by the read) asks for each next piece; an empty one ends.
    conversion_.incremental = true;
    for (;;) {
        // Waits for the owner's next write to the transfer property.
        if (!pump([&] { return conversion_.newValue; }, op)) return std::nullopt;
        // Cleared before the read so the following write is awaited.
        conversion_.newValue = false;
        auto piece = read();
        if (!piece) return std::nullopt;
        const auto n = static_cast<std::size_t>(xcb_get_property_value_length(piece.get()));
        // An empty piece ends the transfer; if it comes first, the data is empty with type None.
        if (n == 0) return out;
        // The budget bounds the total across all pieces.
        if (piece->bytes_after > 0 || out.data.size() + n > budget) return std::nullopt;
        const auto* v = static_cast<const std::uint8_t*>(xcb_get_property_value(piece.get()));
        out.type = piece->type;
        out.format = piece->format ? piece->format : 8;
        out.data.insert(out.data.end(), v, v + n);
    }
}

}  // namespace aidra
