/*
 * Records every call a viewer session makes to its handlers and media sinks into one shared
 * SessionRecord. Each callback appends its payload to that kind's vector and, in most cases, a
 * short tag to `events`, so a test can check both what arrived and in what order across kinds. The
 * guarded forms wrap the same callbacks so each one runs under a Waiter's mutex and wakes its
 * waiters. A test can then block on a predicate over the record while the session runs on other
 * threads. The PrintTo overloads give test failures a readable form for endings and phases.
 */
#pragma once
// Test support: everything a viewer session told its observers and media sinks, in order.
// The guarded forms record under a waiter's lock, for sessions that run on real threads.
#include <algorithm>
#include <ostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/viewer/ViewerSession.hpp"
#include "support/Waiter.hpp"

namespace aidra {

// Readable failures for endings and phases.
inline void PrintTo(const ViewerEnding& e, std::ostream* os) {
    *os << "{code " << (e.closeCode ? std::to_string(*e.closeCode) : "none") << ", reason "
        << e.wireReason.value_or("none") << ", beforeConsent " << e.beforeConsent << ", byOperator " << e.byOperator
        << ", severity " << int(e.severity) << ", \"" << e.message << "\"}";
}
inline void PrintTo(const SessionPhase& p, std::ostream* os) {
    *os << p.name();
    // For an ended phase, the ending's braces follow the name with no space between them.
    if (p.ending()) PrintTo(*p.ending(), os);
}

}  // namespace aidra

namespace aidra::testing {

// Everything the observers and sinks saw, in order.
struct SessionRecord {
    // Tags for phase, verdict, collaboration, receipt and log carry detail after a colon; the
    // others are bare kind names. Stats add no tag.
    std::vector<std::string> events;  // "phase:live", "log:…", "peer:Claire:0", …
    std::vector<SessionPhase> phases;
    std::vector<std::string> logs;
    std::vector<std::vector<std::string>> fingerprints;
    std::vector<std::pair<std::string, bool>> peers;
    std::vector<std::optional<ProviderBrand>> providers;
    std::vector<std::vector<DisplayDescriptor>> displays;
    std::vector<HostVerdict> verdicts;
    std::vector<std::string> remoteClipboards;
    std::vector<std::pair<CollaborationMessage, bool>> collaboration;
    std::vector<bool> available, receipts;
    std::vector<ViewerStats> stats;
    std::vector<HostAnnouncement> announcements;
    std::vector<MediaConfigPayload> configs;
    std::vector<VideoSample> samples;
    // Counts calls to the finished sink; it does not record them as values.
    int finished = 0;
    // Returned by the counters sink, so a test sets this to choose what the session reads.
    DecoderCounters counters;

    const ViewerEnding& ending() const {
        // A static empty ending is returned while nothing ended, so callers always get a valid
        // reference.
        static const ViewerEnding none{};
        return phases.empty() || !phases.back().isEnded() ? none : *phases.back().ending();
    }
    // Compares whole event strings, so a log event must be given with its full line, e.g. "log:"
    // plus the text.
    std::size_t count(const std::string& event) const { return std::count(events.begin(), events.end(), event); }
};

inline ViewerHandlers recordingHandlers(const std::shared_ptr<SessionRecord>& r) {
    ViewerHandlers h;
    // Each lambda holds a copy of the shared_ptr, so the record lives as long as any handler that
    // can still be called.
    h.phase = [r](const SessionPhase& p) {
        r->phases.push_back(p);
        r->events.push_back("phase:" + std::string(p.name()));
    };
    h.fingerprint = [r](const std::vector<std::string>& w) {
        r->fingerprints.push_back(w);
        r->events.push_back("fingerprint");
    };
    h.peer = [r](const std::string& name, bool forced) {
        r->peers.emplace_back(name, forced);
        r->events.push_back("peer");
    };
    h.provider = [r](const std::optional<ProviderBrand>& p) {
        r->providers.push_back(p);
        r->events.push_back("provider");
    };
    h.displays = [r](const std::vector<DisplayDescriptor>& d) {
        r->displays.push_back(d);
        r->events.push_back("displays");
    };
    h.verdict = [r](const HostVerdict& v) {
        r->verdicts.push_back(v);
        r->events.push_back("verdict:" + v.journalName());
    };
    h.remoteClipboard = [r](const std::string& t) {
        r->remoteClipboards.push_back(t);
        r->events.push_back("remoteClipboard");
    };
    h.collaboration = [r](const CollaborationMessage& m, bool outgoing) {
        r->collaboration.emplace_back(m, outgoing);
        r->events.push_back("collaboration:" + m.kind + (outgoing ? ":out" : ":in"));
    };
    h.collaborationAvailable = [r](bool a) {
        r->available.push_back(a);
        r->events.push_back(a ? "available" : "unavailable");
    };
    h.clipboardReceipt = [r](bool a) {
        r->receipts.push_back(a);
        r->events.push_back(a ? "receipt:accepted" : "receipt:refused");
    };
    // Stored but given no event tag.
    h.stats = [r](const ViewerStats& s) { r->stats.push_back(s); };
    h.announcement = [r](const HostAnnouncement& a) {
        r->announcements.push_back(a);
        r->events.push_back("announcement");
    };
    h.log = [r](const std::string& line) {
        r->logs.push_back(line);
        r->events.push_back("log:" + line);
    };
    return h;
}

inline ViewerMediaSinks recordingSinks(const std::shared_ptr<SessionRecord>& r) {
    ViewerMediaSinks m;
    m.configure = [r](const MediaConfigPayload& c) {
        r->configs.push_back(c);
        r->events.push_back("configure");
    };
    m.video = [r](VideoSample s) {
        r->samples.push_back(std::move(s));
        r->events.push_back("video");
    };
    m.finished = [r] {
        ++r->finished;
        r->events.push_back("finished");
    };
    // Returns a copy of the record's counters as they are at the time of the call.
    m.counters = [r] { return r->counters; };
    return m;
}

namespace detail {

template <class R, class... A>
std::function<R(A...)> guarded(const std::shared_ptr<Waiter>& w, std::function<R(A...)> f) {
    return [w, f = std::move(f)](A... args) -> R {
        // Void callbacks go through Waiter::update: lock, record, notify all, so a test blocked in
        // until() re-checks its predicate after each record.
        if constexpr (std::is_void_v<R>) {
            w->update([&] { f(std::forward<A>(args)...); });
        } else {
            // A callback with a result takes the lock but does not notify, because reading it
            // changes nothing a waiter checks.
            std::lock_guard lk(w->mutex());
            return f(std::forward<A>(args)...);
        }
    };
}

}  // namespace detail

// The same records, each call made under the waiter's lock and waking its waiters.
inline ViewerHandlers guardedHandlers(const std::shared_ptr<SessionRecord>& r, const std::shared_ptr<Waiter>& w) {
    // Starts from the plain recorders and replaces each one with its locked wrapper; the wrapped
    // lambdas still write to the same record.
    ViewerHandlers h = recordingHandlers(r);
    using detail::guarded;
    h.phase = guarded(w, h.phase);
    h.fingerprint = guarded(w, h.fingerprint);
    h.peer = guarded(w, h.peer);
    h.provider = guarded(w, h.provider);
    h.displays = guarded(w, h.displays);
    h.verdict = guarded(w, h.verdict);
    h.remoteClipboard = guarded(w, h.remoteClipboard);
    h.collaboration = guarded(w, h.collaboration);
    h.collaborationAvailable = guarded(w, h.collaborationAvailable);
    h.clipboardReceipt = guarded(w, h.clipboardReceipt);
    h.stats = guarded(w, h.stats);
    h.announcement = guarded(w, h.announcement);
    h.log = guarded(w, h.log);
    return h;
}

inline ViewerMediaSinks guardedSinks(const std::shared_ptr<SessionRecord>& r, const std::shared_ptr<Waiter>& w) {
    ViewerMediaSinks m = recordingSinks(r);
    using detail::guarded;
    m.configure = guarded(w, m.configure);
    m.video = guarded(w, m.video);
    m.finished = guarded(w, m.finished);
    // Reading counters under the lock lets a test change r->counters safely while holding the
    // waiter's mutex.
    m.counters = guarded(w, m.counters);
    return m;
}

}  // namespace aidra::testing
