/*
 * Pairs host ("agent") and console ("viewer") WebSocket connections by session, reading only frame
 * headers and the hello. admit sorts an upgrade by its path and redeems a viewer's ticket;
 * attachAgent and attachViewer set each peer's callbacks, which lead into onHostMessage,
 * onViewerOpened and onEnd. A host's first frame must be a hello, for which the relay makes a
 * session id and code, records the host in the TicketBook and lists the Session in sessions_. Once
 * a viewer opens, each end gets a peer frame, and from then on frames pass both ways by type.
 * mutex_ guards sessions_ and the Sessions' links, and calls into peers and the TicketBook are
 * made outside it.
 */
#include "devservice/Relay.hpp"

#include <chrono>

#include "core/proto/BE.hpp"
#include "core/proto/Frame.hpp"
#include "core/proto/ProtoJSON.hpp"
#include "core/session/Heartbeat.hpp"

namespace aidra::devservice {
namespace {

// Close codes sent with the reasons "protocol_error" and "relay_unavailable".
constexpr std::uint16_t kProtocolError = 4400;
constexpr std::uint16_t kRelayUnavailable = 4503;

struct Header {
    MsgType type;
    std::uint8_t flags;
};

// The relay reads only frame headers, so sealed payloads pass through untouched: a frame is
// well formed when its type is known and its length field matches the message.
std::optional<Header> readHeader(const std::vector<std::uint8_t>& m) {
    // Byte 0 is the type and byte 1 the flags, and the big-endian 32-bit length at offset 4 must
    // equal the bytes after the header, so a frame with extra or missing payload bytes is
    // rejected.
    if (m.size() < Frame::headerLength) return std::nullopt;
    auto type = msgTypeFromRaw(m[0]);
    if (!type || BE::readU32(m, 4) != m.size() - Frame::headerLength) return std::nullopt;
    return Header{*type, m[1]};
}

Message frame(MsgType type, std::uint8_t flags, const std::string& payload) {
    return std::make_shared<const std::vector<std::uint8_t>>(Frame{type, flags, bytesOf(payload)}.encoded());
}

// Echoes the 64-bit value at offset 8 of the ping; the caller checks that the frame is long enough
// to hold it.
Message pongFor(const std::vector<std::uint8_t>& ping) {
    return std::make_shared<const std::vector<std::uint8_t>>(Heartbeat::pong(BE::readU64(ping, 8)).encoded());
}

std::optional<std::string> stringField(const nlohmann::json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// The hello's fields the relay uses, or none for a frame that is no acceptable hello: not a
// hello, too large or too deeply nested to parse safely, not a JSON object, or without "pubkey".
std::optional<HostPresence> readHello(const Header& h, const std::vector<std::uint8_t>& m) {
    // The size cap and depth check come before parsing, so an oversized or deeply nested hello is
    // refused without being parsed.
    if (h.type != MsgType::hello || m.size() - Frame::headerLength > Relay::kMaxHelloBytes) return std::nullopt;
    std::string_view text(reinterpret_cast<const char*>(m.data()) + Frame::headerLength, m.size() - Frame::headerLength);
    if (ProtoJSON::nestsDeeperThan(ByteView(m).subspan(Frame::headerLength), Relay::kMaxHelloDepth)) return std::nullopt;
    // A non-throwing parse: invalid JSON yields a discarded value, which is not an object and so
    // gives no pubkey.
    auto hello = nlohmann::json::parse(text, nullptr, false);
    auto pubkey = hello.is_object() ? stringField(hello, "pubkey") : std::nullopt;
    if (!pubkey) return std::nullopt;
    HostPresence p;
    p.pubkey = *pubkey;
    if (auto host = hello.find("host"); host != hello.end() && host->is_object()) {
        p.hostID = stringField(*host, "id");
        p.identity = stringField(*host, "identity");
        // The whole host object is kept so that onViewerOpened can pass it to the console as
        // "host".
        p.attestation = std::move(*host);
    }
    if (auto d = hello.find("displays"); d != hello.end()) p.displays = std::move(*d);
    // Kept so that the enrolment route's findHost query can tie a completion to this connection.
    p.enrolmentCode = stringField(hello, "enrolment_code");
    return p;
}

}  // namespace

Relay::Admission Relay::admit(std::string_view target) {
    Admission a;
    // The query string is ignored, so "/path?x" is matched as "/path".
    auto q = target.find('?');
    std::string_view path = target.substr(0, q);
    if (path == kAgentPath) {
        a.kind = Admission::agent;
        return a;
    }
    std::string_view prefix = kViewerPrefix;
    if (path.substr(0, prefix.size()) != prefix) {
        a.error = "not_found";
        return a;
    }
    std::string ticket(path.substr(prefix.size()));
    // A bare prefix with no ticket is refused without asking the ticket book.
    auto redeemed = ticket.empty() ? std::nullopt : tickets_.redeem(ticket);
    if (!redeemed || !tickets_.markPaired(redeemed->sessionID)) {
        // Unknown, expired, used, or its host has left or was claimed: refused before the
        // upgrade, so the console sees a connection that never opened.
        a.status = 403;
        a.error = "invalid_ticket";
        return a;
    }
    a.kind = Admission::viewer;
    a.ticket = std::move(*redeemed);
    return a;
}

void Relay::attachAgent(const std::shared_ptr<RelayPeer>& peer) {
    auto s = std::make_shared<Session>();
    // The callbacks hold the peer only weakly, so it is not kept alive by its own callbacks, while
    // the Session is held strongly by them.
    s->host = peer;
    std::weak_ptr<RelayPeer> weakPeer = peer;
    peer->events.binary = [this, s, weakPeer](Message m) {
        if (auto p = weakPeer.lock()) onHostMessage(p, s, std::move(m));
    };
    peer->events.ended = [this, s](PeerEnd end) { onEnd(s, true, end); };
}

void Relay::onHostMessage(const std::shared_ptr<RelayPeer>& peer, const std::shared_ptr<Session>& s, Message m) {
    auto h = readHeader(*m);
    // A malformed header closes the host at any time, before or after its hello.
    if (!h) return peer->close(kProtocolError, "protocol_error");
    std::string id;
    std::shared_ptr<RelayPeer> viewer;
    {
        std::lock_guard lk(mutex_);
        id = s->id;
        viewer = s->viewer.lock();
    }
    // An empty id means this connection's hello has not yet been accepted.
    if (id.empty()) {
        // The first frame must be the hello, with at least the host's key. Only what the relay
        // reads or forwards is kept of it.
        auto presence = readHello(*h, *m);
        if (!presence) return peer->close(kProtocolError, "protocol_error");
        HostPresence& p = *presence;
        p.sessionID = randomUUID();
        p.connectedAt = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
        std::function<std::string()> codes;
        {
            std::lock_guard lk(mutex_);
            codes = codes_;
        }
        // The code source is copied under the lock and called outside it. A source set with
        // setCodeSource replaces random codes, and its codes are not checked against the ticket
        // book; otherwise six digits are drawn again until codeInUse says the code is free.
        if (codes) p.code = codes();
        else do p.code = randomDigits(6);
            while (tickets_.codeInUse(p.code));
        {
            std::lock_guard lk(mutex_);
            s->id = p.sessionID;
            sessions_[s->id] = s;
        }
        // The host is told its session id, its code and the code's lifetime in seconds as given by
        // kCodeLifetime.
        nlohmann::json session{{"session_id", p.sessionID}, {"code", p.code}, {"expires_in", kCodeLifetime}};
        tickets_.hostOnline(std::move(p));
        peer->send(frame(MsgType::session, 0, session.dump()));
        return;
    }
    if (h->type == MsgType::ping) {
        // With a console attached, the host's pings and pongs go to it unchanged. Without one, the
        // relay answers a ping itself, but not a pong or a frame too short to hold the echoed
        // value.
        if (viewer) viewer->send(std::move(m));
        else if ((h->flags & Heartbeat::pongFlag) == 0 && m->size() >= Frame::headerLength + 8) peer->send(pongFor(*m));
        return;
    }
    if (isSealed(h->type) && viewer) viewer->send(std::move(m));
    // Clear handshake frames after the hello, and sealed frames before a console joined,
    // have nobody to go to.
}

void Relay::attachViewer(const std::shared_ptr<RelayPeer>& peer, RedeemedTicket ticket) {
    auto s = find(ticket.sessionID);
    // The host left between redemption and attach; closing is put off to the opened event, after
    // the WebSocket handshake completes.
    if (!s) {
        peer->events.opened = [weak = std::weak_ptr<RelayPeer>(peer)] {
            if (auto p = weak.lock()) p->close(kRelayUnavailable, "relay_unavailable");
        };
        return;
    }
    std::weak_ptr<RelayPeer> weakPeer = peer;
    {
        std::lock_guard lk(mutex_);
        // A later viewer for the same session replaces the earlier one in s->viewer.
        s->viewer = peer;
        s->ticket = std::move(ticket);
    }
    peer->events.opened = [this, s] { onViewerOpened(s); };
    peer->events.binary = [this, s, weakPeer](Message m) {
        auto p = weakPeer.lock();
        if (!p) return;
        auto h = readHeader(*m);
        if (!h) return p->close(kProtocolError, "protocol_error");
        std::shared_ptr<RelayPeer> host;
        {
            std::lock_guard lk(mutex_);
            // Checking ended keeps a viewer's frames from reaching a host whose session has ended,
            // even while the host peer object still exists.
            host = s->ended ? nullptr : s->host.lock();
        }
        // From a viewer, only sealed frames and pings are forwarded; other well-formed frames are
        // dropped.
        if (host && (isSealed(h->type) || h->type == MsgType::ping)) host->send(std::move(m));
    };
    peer->events.ended = [this, s](PeerEnd end) { onEnd(s, false, end); };
}

void Relay::onViewerOpened(const std::shared_ptr<Session>& s) {
    HostQuery query;
    query.sessionID = s->id;
    // Looked up outside the lock; a host that has gone offline in the ticket book gets the viewer
    // closed with relay_unavailable.
    auto presence = tickets_.findHost(query);
    std::shared_ptr<RelayPeer> host, viewer;
    RedeemedTicket t;
    {
        std::lock_guard lk(mutex_);
        host = s->ended ? nullptr : s->host.lock();
        viewer = s->viewer.lock();
        t = s->ticket;
    }
    if (!viewer) return;
    if (!host || !presence) return viewer->close(kRelayUnavailable, "relay_unavailable");
    const auto& v = t.viewer;
    nlohmann::json common{{"session_id", s->id}, {"operator", v.operatorName},
                          {"relay_capabilities", nlohmann::json::array({"collaboration_v1"})}};
    // Optional ticket fields appear in both announcements only when set.
    if (v.forced) common["forced"] = true;
    if (v.reason) common["reason"] = *v.reason;
    if (v.provider) common["provider"] = *v.provider;

    // Each side is sent the other side's public key together with the same common fields.
    auto toHost = common;
    toHost["pubkey"] = v.viewerPubkey;
    auto toViewer = common;
    toViewer["pubkey"] = presence->pubkey;
    if (!presence->displays.is_null()) toViewer["displays"] = presence->displays;
    if (!presence->attestation.is_null()) toViewer["host"] = presence->attestation;
    // The console hears of its peer first: the host may seal its first frame as soon as it
    // reads its own announcement, and that frame must not overtake the console's.
    viewer->send(frame(MsgType::peer, 0, toViewer.dump()));
    host->send(frame(MsgType::peer, 0, toHost.dump()));
}

void Relay::onEnd(const std::shared_ptr<Session>& s, bool fromHost, const PeerEnd& end) {
    std::shared_ptr<RelayPeer> other;
    std::string offline;
    EndObserver observer;
    std::string id;
    {
        std::lock_guard lk(mutex_);
        // The observer is copied under the lock and called after it is released, so setEndObserver
        // may run at the same time.
        observer = endObserver_;
        id = s->id;
        if (fromHost && !s->id.empty()) {
            sessions_.erase(s->id);
            offline = s->id;
        }
        // ended makes sure the other end is closed only once. For example, when the host ends
        // first the viewer is closed, and the viewer's own end event later finds ended set and
        // closes nobody.
        if (!s->ended) {
            s->ended = true;
            other = (fromHost ? s->viewer : s->host).lock();
        }
        // Only a host's end clears both links. After a viewer's end, the session stays listed
        // until its host ends.
        if (fromHost) s->viewer.reset(), s->host.reset();
    }
    // The ticket book is told outside the lock, and only for a host that had sent its hello.
    if (!offline.empty()) tickets_.hostOffline(offline);
    if (observer) observer(id, fromHost, end);
    if (!other) return;
    // The other end learns what this one said; a broken connection is passed on as one.
    if (end.closeFrame) other->close(end.code, end.reason);
    else other->drop();
}

std::shared_ptr<Relay::Session> Relay::find(const std::string& sessionID) const {
    std::lock_guard lk(mutex_);
    auto it = sessions_.find(sessionID);
    return it == sessions_.end() ? nullptr : it->second;
}

void Relay::setCodeSource(std::function<std::string()> codes) {
    std::lock_guard lk(mutex_);
    codes_ = std::move(codes);
}

void Relay::setEndObserver(EndObserver observer) {
    std::lock_guard lk(mutex_);
    endObserver_ = std::move(observer);
}

// find() takes the lock and returns, then the lock is taken again to read the weak link.
std::shared_ptr<RelayPeer> Relay::hostOf(const std::string& sessionID) const {
    auto s = find(sessionID);
    if (!s) return nullptr;
    std::lock_guard lk(mutex_);
    return s->host.lock();
}

// Returns false when the session is unknown or its host peer no longer exists.
bool Relay::closeHost(const std::string& sessionID, std::uint16_t code, const std::string& reason) {
    auto host = hostOf(sessionID);
    if (!host) return false;
    host->close(code, reason);
    return true;
}

bool Relay::dropHost(const std::string& sessionID) {
    auto host = hostOf(sessionID);
    if (!host) return false;
    host->drop();
    return true;
}

std::size_t Relay::sessionCount() const {
    std::lock_guard lk(mutex_);
    return sessions_.size();
}

}  // namespace aidra::devservice
