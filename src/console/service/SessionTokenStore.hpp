#pragma once
// The signed-in session kept across launches, one per service origin, in the
// console's secret store under "session." + origin.
// Stored form: UTF-8 JSON {"token", "expiresAt", "email"}, "expiresAt" being
// seconds since 2001-01-01T00:00:00Z (a number, possibly fractional).
//
//   aidra::SessionTokenStore tokens(secretStore);
//   if (auto stored = tokens.load(endpoint, now)) client = APIClient(endpoint, transport, stored->token, ua);
//   tokens.save({token, aidra::expiryAfter(now, outcome.expiresIn), account.email}, endpoint);
#include <memory>
#include <optional>
#include <string>

#include "console/service/RelayDate.hpp"
#include "console/service/ServerEndpoint.hpp"
#include "core/proto/Bytes.hpp"
#include "core/secrets/SecretStore.hpp"

namespace aidra {

struct StoredSession {
    std::string token;
    Date expiresAt;
    std::string email;
    bool operator==(const StoredSession&) const = default;

    Bytes encoded() const;
    // None when the bytes are not the stored form.
    static std::optional<StoredSession> decode(ByteView bytes);
};

class SessionTokenStore {
public:
    explicit SessionTokenStore(std::shared_ptr<SecretStore> store);

    static std::string account(const ServerEndpoint& endpoint);

    // The stored session when it ends after `now`; an expired item is deleted.
    // Never throws: an unreadable store or item means no session (an unreadable
    // item is left as it is).
    std::optional<StoredSession> load(const ServerEndpoint& endpoint, Date now) const;
    // Creates or replaces the item; throws what the secret store throws.
    void save(const StoredSession& session, const ServerEndpoint& endpoint) const;
    // Never throws.
    void clear(const ServerEndpoint& endpoint) const noexcept;

private:
    std::shared_ptr<SecretStore> store_;
};

}  // namespace aidra
