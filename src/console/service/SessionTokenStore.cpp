/*
 * Keeps one signed-in session per service origin as a small JSON item in the secret store. save
 * writes the encoded form, load reads and decodes it and deletes an item whose expiry has passed,
 * and clear removes the item. Each method names the item through account, so all of them reach the
 * same item for a given endpoint.
 */
#include "console/service/SessionTokenStore.hpp"

#include "core/proto/ProtoJSON.hpp"
#include "core/proto/ReferenceDate.hpp"

#include <nlohmann/json.hpp>

namespace aidra {

Bytes StoredSession::encoded() const {
    // The expiry is written as seconds since the reference date, the same scale that decode reads
    // back through ReferenceDate::timePoint.
    const nlohmann::json json = {{"token", token}, {"expiresAt", ReferenceDate::secondsSince(expiresAt)}, {"email", email}};
    return bytesOf(json.dump());
}

std::optional<StoredSession> StoredSession::decode(ByteView bytes) {
    try {
        const nlohmann::json doc = ProtoJSON::parse(bytes);
        const JSONReader r(doc);
        // Only dates a Date can hold (years 1678 to 2261) are dates this store wrote.
        const auto expiresAt = ReferenceDate::timePoint(r.get<double>("expiresAt"));
        if (!expiresAt) return std::nullopt;
        return StoredSession{r.get<std::string>("token"), *expiresAt, r.get<std::string>("email")};
    } catch (const ProtoJSONError&) {
        // Bytes that ProtoJSON rejects give none, as if nothing were stored.
        return std::nullopt;
    }
}

SessionTokenStore::SessionTokenStore(std::shared_ptr<SecretStore> store) : store_(std::move(store)) {}

// The item name is "session." followed by the endpoint's origin, so each origin has its own item.
std::string SessionTokenStore::account(const ServerEndpoint& endpoint) { return "session." + endpoint.origin(); }

std::optional<StoredSession> SessionTokenStore::load(const ServerEndpoint& endpoint, Date now) const {
    const std::string name = account(endpoint);
    std::optional<Bytes> bytes;
    try {
        bytes = store_->read(name);
    } catch (...) {
        // A store that throws on read counts as no session, and the item is left untouched.
        return std::nullopt;
    }
    if (!bytes) return std::nullopt;
    auto session = StoredSession::decode(*bytes);
    if (!session) return std::nullopt;
    // The expiry must be strictly after now; an expiry equal to now counts as expired.
    if (session->expiresAt > now) return session;
    // clear swallows its own failures, so a failed delete still ends in none.
    clear(endpoint);
    return std::nullopt;
}

void SessionTokenStore::save(const StoredSession& session, const ServerEndpoint& endpoint) const {
    store_->write(session.encoded(), account(endpoint));
}

void SessionTokenStore::clear(const ServerEndpoint& endpoint) const noexcept {
    try {
        // Errors from remove are swallowed so that clear can be noexcept and load can call it.
        store_->remove(account(endpoint));
    } catch (...) {
    }
}

}  // namespace aidra
