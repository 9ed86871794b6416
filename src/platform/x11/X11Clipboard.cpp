/*
 * Puts the X11 CLIPBOARD selection behind ClipboardAccess by running every operation as a lambda
 * on the shared X11SelectionLoop through attempt(), which turns an X11Error into that operation's
 * failure value. Reads and copies first ask the loop for the current owner. When that owner is the
 * loop's own window, they answer from the offers it already holds; otherwise they convert targets
 * from the owner. Writes, restores and take-overs all end in own() with a list of SelectionOffer.
 * Framing strings written by encodingOf and parsed back by framingOf carry each target's type and
 * format through a snapshot.
 */
#include "platform/x11/X11Clipboard.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "core/text/UnicodeText.hpp"
#include "platform/x11/X11ClipboardKeeper.hpp"
#include "platform/x11/X11Error.hpp"
#include "platform/x11/X11SelectionLoop.hpp"

namespace aidra {

namespace {

// Targets that describe the selection rather than hold its data.
bool isMetaTarget(std::string_view name) {
    // copyOf skips these names, so a snapshot holds only data targets and a restore never offers
    // them as data of its own.
    return name == "TARGETS" || name == "MULTIPLE" || name == "TIMESTAMP" || name == "SAVE_TARGETS" ||
           name == "DELETE" || name == "INSERT_SELECTION" || name == "INSERT_PROPERTY";
}

// Each Latin-1 byte is its own code point, so bytes from 0x80 up become two UTF-8 bytes: 0xE9
// gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
std::string latin1ToUTF8(const Bytes& latin1) {
    std::string out;
    for (std::uint8_t b : latin1) {
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
        } else {
            out.push_back(static_cast<char>(0xC0 | (b >> 6)));
            out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return out;
}

// The text in Latin-1, or none when a character is outside it.
std::optional<Bytes> utf8ToLatin1(std::string_view text) {
    Bytes out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(text[i]);
        if (b < 0x80) {
            out.push_back(b);
        } else if ((b == 0xC2 || b == 0xC3) && i + 1 < text.size()) {
            // The lead's low two bits become the top of the code point and the next byte's low six
            // bits the rest: 0xC3 0xA9 gives (3<<6)|0x29 = 0xE9.
            out.push_back(static_cast<std::uint8_t>(((b & 0x03) << 6) | (static_cast<std::uint8_t>(text[++i]) & 0x3F)));
        } else {
            // Any other byte from 0x80 up, such as the lead of a three-byte character or a lead
            // with nothing after it, has no Latin-1 form.
            return std::nullopt;
        }
    }
    return out;
}

// How the bytes of a target are framed, when it is not the target's own name in bytes.
std::string encodingOf(const std::string& target, const std::string& type, std::uint8_t format) {
    // Empty in the common case of a target served as its own type in 8-bit units; otherwise type
    // and format joined by a slash, so TEXT served as UTF8_STRING gives "UTF8_STRING/8".
    if (type == target && format == 8) return {};
    return type + "/" + std::to_string(format);
}

struct Framing {
    std::string type;
    std::uint8_t format = 8;
};

Framing framingOf(const ClipboardEntry& e) {
    // The last slash, because a type name such as text/plain;charset=utf-8 holds slashes of its
    // own.
    const auto slash = e.encoding.rfind('/');
    if (slash == std::string::npos) return {e.type, 8};
    int format = 0;
    const char* begin = e.encoding.data() + slash + 1;
    const char* end = e.encoding.data() + e.encoding.size();
    // A number that does not fill the rest, or a format other than 8, 16 or 32, falls back to the
    // target's own name in 8-bit units, as an empty encoding does.
    if (std::from_chars(begin, end, format).ptr != end || (format != 8 && format != 16 && format != 32))
        return {e.type, 8};
    return {e.encoding.substr(0, slash), static_cast<std::uint8_t>(format)};
}

std::optional<std::string> textOf(const std::vector<SelectionOffer>& offers, X11SelectionLoop& loop) {
    for (const char* name : {"UTF8_STRING", "text/plain;charset=utf-8"}) {
        const xcb_atom_t a = loop.connection().atom(name);
        for (const auto& o : offers)
            if (o.target == a) return unicodeText::repairedUTF8(*o.data);
    }
    const xcb_atom_t string = XCB_ATOM_STRING;
    for (const auto& o : offers)
        if (o.target == string) return latin1ToUTF8(*o.data);
    return std::nullopt;
}

// Runs a piece of clipboard work; a lost link to the server reads as a failure.
template <class R, class F>
R attempt(X11SelectionLoop& loop, R failed, F&& work, std::optional<Duration> timeout = std::nullopt) {
    try {
        // Only X11Error is caught; any other exception from the work or the loop still reaches the
        // caller.
        return timeout ? loop.run<R>(std::forward<F>(work), *timeout) : loop.run<R>(std::forward<F>(work));
    } catch (const X11Error&) {
        return failed;
    }
}

// A full copy of CLIPBOARD as its owner serves it now; none when it cannot be copied faithfully.
std::optional<ClipboardSnapshot> copyOf(X11SelectionLoop& l, std::uint64_t op) {
    XConnection& c = l.connection();
    const auto owner = l.currentOwner();
    // No answer about the owner means the state cannot be read; XCB_NONE below is a real answer,
    // and its empty snapshot restores as an unowned clipboard.
    if (!owner) return std::nullopt;
    // Taken before any conversion and compared at the end, so a copy that mixes two owners' data
    // is rejected.
    const std::int64_t start = l.changeCount();
    ClipboardSnapshot snapshot;
    if (*owner == XCB_NONE) return snapshot;

    ClipboardItem item;
    if (*owner == l.window()) {
        if (!l.offers()) return std::nullopt;  // given up meanwhile
        for (const auto& o : *l.offers())
            item.set({c.atomName(o.target), *o.data, encodingOf(c.atomName(o.target), c.atomName(o.type), o.format)});
    } else {
        const auto targets = l.convert(c.atom("TARGETS"), ClipboardLimits::maxSnapshotBytes, op);
        if (!targets || targets->format != 32) return std::nullopt;
        // Format 32 data is a list of 4-byte atoms; trailing bytes short of a whole atom are
        // dropped, and memcpy avoids reading the buffer as aligned atoms.
        std::vector<xcb_atom_t> atoms(targets->data.size() / 4);
        std::memcpy(atoms.data(), targets->data.data(), atoms.size() * 4);
        std::vector<std::pair<xcb_atom_t, std::string>> wanted;
        for (xcb_atom_t a : atoms) {
            if (a == XCB_NONE) continue;
            std::string name = c.atomName(a);
            if (name.empty() || isMetaTarget(name)) continue;
            wanted.emplace_back(a, std::move(name));
            // Counting only data targets, a list with more than maxSnapshotTypes of them gives no
            // snapshot rather than a partial one.
            if (wanted.size() > ClipboardLimits::maxSnapshotTypes) return std::nullopt;
        }
        std::size_t total = 0;
        for (const auto& [atom, name] : wanted) {
            // Each conversion is given only what is left of maxSnapshotBytes: with 5 bytes already
            // read under a limit of 8, the next may ask for 3.
            auto data = l.convert(atom, ClipboardLimits::maxSnapshotBytes - total, op);
            if (!data) return std::nullopt;  // a type without data cannot be copied faithfully
            total += data->data.size();
            item.set({name, std::move(data->data), encodingOf(name, c.atomName(data->type), data->format)});
        }
    }
    // Called so that the owner changes reported during the copy are handled before the count is
    // compared.
    l.currentOwner();
    if (l.changeCount() != start) return std::nullopt;  // changed while we copied it
    snapshot.items.push_back(std::move(item));
    return snapshot;
}

// What we serve for one saved item, byte for byte as it was copied.
std::vector<SelectionOffer> offersOf(X11SelectionLoop& l, const ClipboardItem& item) {
    std::vector<SelectionOffer> offers;
    for (const auto& entry : item.entries) {
        const Framing f = framingOf(entry);
        // One, two or four bytes per unit; an entry of 6 bytes at format 32 is left out rather
        // than served cut.
        const std::size_t unit = f.format / 8;
        if (entry.data.size() % unit != 0) continue;
        offers.push_back({l.connection().atom(entry.type), l.connection().atom(f.type), f.format,
                          std::make_shared<const Bytes>(entry.data)});
    }
    return offers;
}

}  // namespace

X11Clipboard::X11Clipboard(Settings settings, ExecutorRef timers)
    : settings_(std::move(settings)),
      loop_(std::make_shared<X11SelectionLoop>(settings_.displayName, std::move(timers), settings_.timeout)) {
    loop_->startThread();
}

// Stopping the loop's thread ends serving whatever this object owns.
X11Clipboard::~X11Clipboard() { loop_->stopThread(); }

std::optional<std::int64_t> X11Clipboard::changeCount() {
    return attempt<std::optional<std::int64_t>>(*loop_, std::nullopt, [this](std::uint64_t) -> std::optional<std::int64_t> {
        loop_->currentOwner();  // handles every change the server reported so far
        // None when the loop has no change events, since other clients' changes would then go
        // uncounted.
        if (!loop_->hasChangeEvents()) return std::nullopt;
        return loop_->changeCount();
    });
}

std::optional<std::string> X11Clipboard::readText() {
    return attempt<std::optional<std::string>>(*loop_, std::nullopt, [this](std::uint64_t op) -> std::optional<std::string> {
        X11SelectionLoop& l = *loop_;
        const auto owner = l.currentOwner();
        if (!owner || *owner == XCB_NONE) return std::nullopt;
        // When we own it, the text comes from our own offers by the same preference as textOf,
        // with no request to the server.
        if (*owner == l.window()) return l.offers() ? textOf(*l.offers(), l) : std::nullopt;
        // UTF8_STRING first, then STRING; a reply in 16- or 32-bit units counts as no reply.
        if (auto utf8 = l.convert(l.connection().atom("UTF8_STRING"), ClipboardLimits::maxSnapshotBytes, op);
            utf8 && utf8->format == 8)
            return unicodeText::repairedUTF8(utf8->data);
        if (auto latin1 = l.convert(XCB_ATOM_STRING, ClipboardLimits::maxSnapshotBytes, op); latin1 && latin1->format == 8)
            return latin1ToUTF8(latin1->data);
        return std::nullopt;
    });
}

std::optional<ClipboardSnapshot> X11Clipboard::snapshot() {
    return attempt<std::optional<ClipboardSnapshot>>(
        *loop_, std::nullopt, [this](std::uint64_t op) { return copyOf(*loop_, op); });
}

bool X11Clipboard::writeText(const std::string& text) {
    return attempt<bool>(*loop_, false, [this, &text](std::uint64_t op) {
        X11SelectionLoop& l = *loop_;
        XConnection& c = l.connection();
        const xcb_atom_t utf8 = c.atom("UTF8_STRING");
        // One shared buffer serves all three UTF-8 targets, and TEXT is announced with the type
        // UTF8_STRING.
        auto bytes = std::make_shared<const Bytes>(bytesOf(text));
        std::vector<SelectionOffer> offers{
            {utf8, utf8, 8, bytes},
            {c.atom("text/plain;charset=utf-8"), c.atom("text/plain;charset=utf-8"), 8, bytes},
            {c.atom("TEXT"), utf8, 8, bytes},
        };
        // STRING is offered only when every character fits Latin-1: "café" gets it, text holding €
        // does not.
        if (auto latin1 = utf8ToLatin1(text))
            offers.push_back({XCB_ATOM_STRING, XCB_ATOM_STRING, 8, std::make_shared<const Bytes>(std::move(*latin1))});
        return l.own(std::move(offers), op);
    });
}

bool X11Clipboard::restore(const ClipboardSnapshot& snapshot) {
    return attempt<bool>(*loop_, false, [this, &snapshot](std::uint64_t op) {
        X11SelectionLoop& l = *loop_;
        if (snapshot.items.empty()) return l.own(std::nullopt, op);  // an empty clipboard: nobody owns it
        // X has one item per selection; a snapshot made here has exactly one.
        return l.own(offersOf(l, snapshot.items.front()), op);
    });
}

X11Clipboard::HandOver X11Clipboard::handOver() {
    // Our window only when it owns CLIPBOARD and still holds offers, because the keeper copies
    // from that window.
    const auto owner = attempt<std::optional<xcb_window_t>>(*loop_, std::nullopt, [this](std::uint64_t) {
        X11SelectionLoop& l = *loop_;
        return l.currentOwner() == l.window() && l.offers() ? std::optional(l.window()) : std::nullopt;
    });
    if (!owner) return HandOver::nothingOwned;
    const auto withManager = [this](std::uint64_t op) { return loop_->saveWithManager(op); };
    // The manager wait and the keeper wait are each bounded by handOverTimeout, so with the
    // default of 10 s a hand-over can take about 20 s.
    if (attempt<bool>(*loop_, false, withManager, settings_.handOverTimeout)) return HandOver::clipboardManager;
    if (settings_.keeper.empty()) return HandOver::lost;
    // The keeper copies from our window, so this process keeps serving until the keeper takes the
    // selection; if that does not happen within the limit, the result is lost.
    if (!X11ClipboardKeeper::start(settings_.keeper, settings_.displayName, *owner)) return HandOver::lost;
    return serveUntilTaken(settings_.handOverTimeout) ? HandOver::keeper : HandOver::lost;
}

bool X11Clipboard::takeOver(std::uint32_t owner) {
    return attempt<bool>(*loop_, false, [this, owner](std::uint64_t op) {
        X11SelectionLoop& l = *loop_;
        // Claimed with the time before the copy: whoever takes the selection during it wins.
        const auto time = l.serverTime(op);
        // No server time, or an owner other than `owner`, ends the take-over before anything is
        // copied.
        if (!time || l.currentOwner() != owner) return false;
        const auto copy = copyOf(l, op);
        // An empty copy means nobody owned the selection, so there is nothing to serve.
        if (!copy || copy->items.empty()) return false;
        return l.own(offersOf(l, copy->items.front()), op, *time);
    });
}

bool X11Clipboard::serveUntilTaken(Duration limit) {
    // The limit becomes this run's timeout, as for the other bounded operations here.
    return attempt<bool>(*loop_, false, [this](std::uint64_t op) { return loop_->serveUntilTaken(op); }, limit);
}

}  // namespace aidra
