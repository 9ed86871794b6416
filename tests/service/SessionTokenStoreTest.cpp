/*
 * Exercises SessionTokenStore on top of an in-memory or an always-failing secret store. A session
 * is kept under an account name derived from the server endpoint's origin, and a load returns it
 * only before its expiry. Each session is stored as JSON whose expiresAt is a fractional seconds
 * count. Items that cannot be read are left in place, while expired ones are deleted. When the
 * store fails, load and clear report nothing, but save lets the error through.
 */
#include "console/service/SessionTokenStore.hpp"

#include "core/secrets/FailingSecretStore.hpp"
#include "core/secrets/InMemorySecretStore.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace aidra;
using namespace std::chrono;

namespace {

// Fixed instant used as "now" throughout; kSession expires twelve hours after it, so every load at
// kNow finds it still live.
const Date kNow = sys_days(year(2026) / 12 / 16) + hours(8);
const StoredSession kSession{std::string(43, 't'), kNow + hours(12), "anna@example.com"};

}  // namespace

TEST(SessionTokenStore, SavesLoadsAndExpiresPerOrigin) {
    auto secrets = std::make_shared<InMemorySecretStore>();
    SessionTokenStore store(secrets);
    const auto local = ServerEndpoint::localDevelopment();
    // The account is "session." followed by the origin, with no trailing slash.
    EXPECT_EQ(SessionTokenStore::account(local), "session.http://127.0.0.1:8787");

    store.save(kSession, local);
    EXPECT_EQ(store.load(local, kNow), kSession);
    // A trailing slash parses to the same origin and so to the same account.
    EXPECT_EQ(store.load(ServerEndpoint::parse("http://127.0.0.1:8787/"), kNow), kSession);
    for (const char* other : {"http://127.0.0.1:8788", "http://localhost:8787", "https://127.0.0.1:8787"})
        EXPECT_EQ(store.load(ServerEndpoint::parse(other), kNow), std::nullopt) << other;

    StoredSession second = kSession;
    second.email = "ben@example.com";
    // Saving again for the same origin replaces the earlier session.
    store.save(second, local);
    EXPECT_EQ(store.load(local, kNow), second);

    // Expired at the very instant: deleted.
    EXPECT_EQ(store.load(local, second.expiresAt), std::nullopt);
    // Expiry removes the raw item from the secret store, not only from load's result.
    EXPECT_EQ(secrets->read("session.http://127.0.0.1:8787"), std::nullopt);

    store.save(kSession, local);
    store.clear(local);
    EXPECT_EQ(store.load(local, kNow), std::nullopt);
}

TEST(SessionTokenStore, StoredFormAndUnreadableItems) {
    auto secrets = std::make_shared<InMemorySecretStore>();
    SessionTokenStore store(secrets);
    const auto e = ServerEndpoint::localDevelopment();
    const std::string account = SessionTokenStore::account(e);

    // Seconds since 2001-01-01, fractions kept.
    const Date expiry = sys_days(year(2001) / 1 / 1) + seconds(100) + milliseconds(500);
    store.save({"t", expiry, "e"}, e);
    const auto json = nlohmann::json::parse(stringOf(*secrets->read(account)));
    EXPECT_DOUBLE_EQ(json.at("expiresAt").get<double>(), 100.5);
    EXPECT_EQ(json.at("token"), "t");

    // Extra keys in the stored JSON are tolerated.
    secrets->write(bytesOf(R"({"token":"t","expiresAt":1e9,"email":"e","extra":1})"), account);
    EXPECT_TRUE(store.load(e, kNow).has_value());
    // A missing email, a string expiry, text that is not JSON and out-of-range numeric expiries
    // all make load return nullopt.
    for (const char* bad : {R"({"token":"t","expiresAt":1e9})", R"({"token":"t","expiresAt":"2030-01-01T00:00:00Z","email":"e"})",
                                  "not json", R"({"token":"t","expiresAt":1e300,"email":"e"})",
                                  R"({"token":"t","expiresAt":1e11,"email":"e"})"}) {
        secrets->write(bytesOf(bad), account);
        EXPECT_EQ(store.load(e, kNow), std::nullopt) << bad;
        // Unreadable items are not deleted; only expiry deletes.
        EXPECT_EQ(secrets->read(account), bytesOf(bad)) << "left in place";
    }
}

TEST(SessionTokenStore, FailingStore) {
    SessionTokenStore store(std::make_shared<FailingSecretStore>(std::runtime_error("refusé")));
    const auto e = ServerEndpoint::localDevelopment();
    // Read failures come back as nullopt, clear swallows its failure, and only save propagates the
    // runtime_error.
    EXPECT_EQ(store.load(e, kNow), std::nullopt);
    EXPECT_NO_THROW(store.clear(e));
    EXPECT_THROW(store.save(kSession, e), std::runtime_error);
}
