/*
 * Keeps the online hosts in a vector in connection order, and viewer tickets in a map keyed by
 * ticket text. Ids are lower-cased when they are stored and when a ticket is looked up. issue
 * binds a fresh ticket to the newest matching unpaired host. redeem removes that ticket whatever
 * the outcome, so each ticket can succeed at most once. hostOffline drops the host together with
 * its outstanding tickets.
 */
#include "devservice/TicketBook.hpp"

#include "core/crypto/Uuid.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace aidra::devservice {
namespace {

double nowSeconds() {
    using namespace std::chrono;
    // Uses the monotonic clock, so a change to the wall clock cannot stretch or cut a ticket's
    // lifetime.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::vector<unsigned char> randomBytes(std::size_t n) {
    std::vector<unsigned char> b(n);
    if (RAND_bytes(b.data(), static_cast<int>(n)) != 1) throw std::runtime_error("RAND_bytes failed");
    return b;
}

}  // namespace

std::string randomHex(std::size_t bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : randomBytes(bytes)) {
        // The high nibble comes first, so 16 bytes give 32 lower-case characters.
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

std::string randomUUID() { return aidra::randomUUID(); }

std::string randomDigits(std::size_t n) {
    std::string out;
    while (out.size() < n) {
        for (unsigned char c : randomBytes(n)) {
            // Because 250 = 25 × 10, the bytes 0 to 249 cover each digit exactly 25 times. A
            // rejected byte makes the outer loop draw another batch.
            if (c >= 250) continue;  // keeps the digits uniform
            if (out.size() < n) out.push_back(static_cast<char>('0' + c % 10));
        }
    }
    return out;
}

void TicketBook::hostOnline(HostPresence presence) {
    std::lock_guard lk(mutex_);
    if (presence.hostID) presence.hostID = lower(*presence.hostID);
    presence.sessionID = lower(presence.sessionID);
    hosts_.push_back(std::move(presence));
}

void TicketBook::hostOffline(const std::string& sessionID) {
    std::lock_guard lk(mutex_);
    // Compared exactly, so the caller must pass the lower-case id that hostOnline stored.
    std::erase_if(hosts_, [&](const HostPresence& h) { return h.sessionID == sessionID; });
    std::erase_if(tickets_, [&](const auto& t) { return t.second.sessionID == sessionID; });
}

bool TicketBook::markPaired(const std::string& sessionID) {
    std::lock_guard lk(mutex_);
    for (auto& h : hosts_)
        if (h.sessionID == sessionID && !h.paired) {
            h.paired = true;
            return true;
        }
    return false;
}

std::optional<RedeemedTicket> TicketBook::redeem(const std::string& ticket) {
    std::lock_guard lk(mutex_);
    auto it = tickets_.find(lower(ticket));
    if (it == tickets_.end()) return std::nullopt;
    Ticket t = std::move(it->second);
    // The ticket is erased before its checks, so an expired ticket, or one whose host has gone or
    // already paired, is consumed anyway.
    tickets_.erase(it);
    if (t.expiresAt < nowSeconds()) return std::nullopt;
    HostQuery q;
    q.sessionID = t.sessionID;
    auto* host = findLocked(q);
    if (!host || host->paired) return std::nullopt;
    return RedeemedTicket{t.sessionID, std::move(t.viewer)};
}

bool TicketBook::codeInUse(const std::string& code) const {
    std::lock_guard lk(mutex_);
    // Only online hosts are checked, so a code frees up once its host goes offline.
    return std::any_of(hosts_.begin(), hosts_.end(), [&](const HostPresence& h) { return h.code == code; });
}

const HostPresence* TicketBook::findLocked(const HostQuery& q) const {
    // Walks from the newest connection back, so the most recent match wins.
    for (auto it = hosts_.rbegin(); it != hosts_.rend(); ++it) {
        const auto& h = *it;
        if (q.hostID && (!h.hostID || *h.hostID != lower(*q.hostID))) continue;
        if (q.identity && h.identity != q.identity) continue;
        // A claimed code matches either the announced session code or the host's enrolment code.
        if (q.sessionCode && h.code != *q.sessionCode && h.enrolmentCode != q.sessionCode) continue;
        if (q.enrolmentCode && h.enrolmentCode != q.enrolmentCode) continue;
        if (q.sessionID && h.sessionID != lower(*q.sessionID)) continue;
        return &h;
    }
    return nullptr;
}

std::optional<HostPresence> TicketBook::findHost(const HostQuery& query) const {
    std::lock_guard lk(mutex_);
    auto* h = findLocked(query);
    return h ? std::optional<HostPresence>(*h) : std::nullopt;
}

std::vector<HostPresence> TicketBook::onlineHosts() const {
    std::lock_guard lk(mutex_);
    return hosts_;
}

std::optional<IssuedTicket> TicketBook::issue(const HostQuery& query, ViewerTicketRequest viewer) {
    std::lock_guard lk(mutex_);
    auto* h = findLocked(query);
    if (!h || h->paired) return std::nullopt;
    // The host's key goes out with the ticket, and expiresIn is the same 60 seconds that is stored
    // as expiresAt.
    IssuedTicket out{randomHex(16), h->sessionID, h->pubkey, kTicketLifetime};
    tickets_[out.ticket] = Ticket{h->sessionID, std::move(viewer), nowSeconds() + kTicketLifetime};
    return out;
}

}  // namespace aidra::devservice
