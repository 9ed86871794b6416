// The auto-refresh loop, the service notice, sign-out and expiry on virtual time.
#include "model/ModelFixture.hpp"

#include "core/l10n/AidraLocalization.hpp"
#include "core/session/ServiceStatus.hpp"

using namespace aidra;
using namespace aidra::testing;
using Json = nlohmann::json;
using std::chrono::seconds;

namespace {

// SetUp restores from an empty store, so each test starts logged out.
class ModelRefresh : public ModelTest {
protected:
    void SetUp() override {
        make();
        model->restoreSession();
        settle();
    }
    // Runs io and main in turns until the condition holds (at most a few rounds).
    void stepUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 20 && !done(); ++i) {
            io->runUntilIdle();
            main->runUntilIdle();
        }
        ASSERT_TRUE(done());
    }
    static http::HTTPResponse hostsAnswer(std::vector<Json> hosts) {
        return ScriptedHTTPTransport::json(200, {{"hosts", hosts}});
    }
    static constexpr const char* kHostA = "aaaaaaaa-0000-4000-8000-000000000001";
};

}  // namespace

// The first list goes out at sign-in time. The availability read follows it, and the next cycle is
// timed 15 seconds from the end of that read, not from the list.
TEST_F(ModelRefresh, FirstRefreshAtOnceNextFifteenSecondsAfterTheStatusRead) {
    acceptPassword();
    const TimePoint start = main->now();
    model->signIn("manon@demo.test", "motdepasse");
    // Up to the first list; the availability read is then waiting on io.
    stepUntil([&] { return http->count(kHosts) == 1; });
    EXPECT_EQ(http->requests(kHosts)[0].at, start);
    EXPECT_EQ(http->count(kAvailability), 0u);
    // The clock moves before io runs the read, so the read is stamped +5s and the next list falls
    // at +5 + 15 = +20.
    main->advanceTo(start + seconds(5));  // the read takes five seconds
    settle();
    ASSERT_EQ(http->count(kAvailability), 1u);
    EXPECT_EQ(http->requests(kAvailability)[0].at, start + seconds(5));
    advance(seconds(14));
    EXPECT_EQ(http->count(kHosts), 1u);
    advance(seconds(1));
    ASSERT_EQ(http->count(kHosts), 2u);
    EXPECT_EQ(http->requests(kHosts)[1].at, start + seconds(20));
    // Availability after each list, on the address of the service without cookie.
    EXPECT_EQ(http->count(kAvailability), 2u);
    // No endpoint is set in the settings, so the read goes to the production address, and it
    // carries no session cookie.
    EXPECT_EQ(http->requests(kAvailability)[1].request.url, ServerEndpoint::production().baseURL() + "/api/availability");
    EXPECT_FALSE(http->requests(kAvailability)[1].header("Cookie"));
}

// The second sign-in replaces the first loop. Lists: one at the first sign-in, then at second,
// +15, +30, +45 and +60, for 6 in all. None falls at second+10, where the first loop's timer would
// have been.
TEST_F(ModelRefresh, TwoSignInsLeaveOneLoop) {
    signInWithPassword();
    advance(seconds(5));
    const TimePoint second = main->now();
    signInWithPassword();
    EXPECT_TRUE(model->autoRefreshRunning());
    advance(seconds(60));
    const auto lists = http->requests(kHosts);
    ASSERT_EQ(lists.size(), 1u + 5u);
    for (std::size_t i = 1; i < lists.size(); ++i) EXPECT_EQ(lists[i].at, second + seconds(15) * (i - 1)) << i;
}

// Unreachable or failed reads keep the last notice. A successful read clears it when draining is
// false or missing, and sets it when draining is true, even without a remaining time.
TEST_F(ModelRefresh, ServiceNoticeFollowsTheAvailability) {
    http->on(kAvailability, ScriptedHTTPTransport::json(200, {{"draining", true}, {"drain_remaining_seconds", 600}}));
    signInWithPassword();
    const auto notice = ServiceStatus::make(true, 600).maintenanceNotice();
    ASSERT_TRUE(notice);
    EXPECT_EQ(model->serviceNotice(), notice);
    http->on(kAvailability, ScriptedHTTPTransport::unreachable());
    advance(seconds(15));
    EXPECT_EQ(model->serviceNotice(), notice);
    http->on(kAvailability, ScriptedHTTPTransport::json(503, {}));
    advance(seconds(15));
    EXPECT_EQ(model->serviceNotice(), notice);
    http->on(kAvailability, ScriptedHTTPTransport::json(200, {{"draining", false}}));
    advance(seconds(15));
    EXPECT_FALSE(model->serviceNotice());

    http->on(kAvailability, ScriptedHTTPTransport::json(200, {{"draining", true}}));
    advance(seconds(15));
    EXPECT_TRUE(model->serviceNotice());
    http->on(kAvailability, ScriptedHTTPTransport::json(200, Json::object()));
    advance(seconds(15));
    EXPECT_FALSE(model->serviceNotice());

    http->on(kAvailability, ScriptedHTTPTransport::json(200, {{"draining", true}}));
    advance(seconds(15));
    ASSERT_TRUE(model->serviceNotice());
    // Sign-out clears the notice at once and stops the reads: no availability request follows in
    // 60 seconds.
    model->signOut();
    EXPECT_FALSE(model->serviceNotice());
    const auto reads = http->count(kAvailability);
    advance(seconds(60));
    EXPECT_EQ(http->count(kAvailability), reads);
}

TEST_F(ModelRefresh, SignOutOfflineIsLocalAtOnceThenReportsTheRevocation) {
    http->on(kHosts, hostsAnswer({hostJSON(kHostA, "Poste A")}));
    signInWithPassword();
    ASSERT_TRUE(storedSession());
    auto session = model->openSession(model->hosts().at(0));
    ASSERT_TRUE(session);
    http->on(kLogout, ScriptedHTTPTransport::unreachable());
    const auto client = model->api();
    // Everything below is checked before settle, so all of it happens inside signOut itself.
    model->signOut();
    // Before any request went out.
    EXPECT_EQ(http->count(kLogout), 0u);
    EXPECT_EQ(model->auth(), AuthState::loggedOut());
    EXPECT_FALSE(model->account() || model->lastRefresh() || model->listError() || model->loginError());
    EXPECT_TRUE(model->hosts().empty());
    EXPECT_TRUE(model->sessions().empty());
    // The session opened above is stopped exactly once.
    EXPECT_EQ(sessionFactory.made.at(0)->stops, 1);
    EXPECT_FALSE(model->refreshing());
    EXPECT_FALSE(model->autoRefreshRunning());
    EXPECT_FALSE(storedSession());
    // The model swaps in a fresh client without a token; the old token leaves only with the logout
    // request.
    EXPECT_NE(model->api(), client);
    EXPECT_FALSE(model->api()->sessionToken());
    settle();
    ASSERT_EQ(http->count(kLogout), 1u);
    EXPECT_EQ(cookieOf(http->requests(kLogout)[0]), "aidra_session=" + kToken);
    EXPECT_EQ(model->loginError(), tr("État local fermé. La révocation sur le serveur n’a pas pu être confirmée ; "
                                      "reconnectez-vous pour vérifier vos connexions actives."));
}

// The failed revocation is answered after the new sign-in, so its message is not shown.
TEST_F(ModelRefresh, RevocationMessageNotAfterANewSignIn) {
    signInWithPassword();
    http->on(kLogout, ScriptedHTTPTransport::unreachable());
    model->signOut();
    acceptPassword(kToken2);
    model->signIn("manon@demo.test", "motdepasse");
    settle();
    EXPECT_EQ(http->count(kLogout), 1u);
    EXPECT_EQ(model->auth(), AuthState::authenticated());
    EXPECT_FALSE(model->loginError());
}

// With no session token, sign-out sends no logout request and reports nothing.
TEST_F(ModelRefresh, SignOutWithoutTokenSendsNothing) {
    model->signOut();
    settle();
    EXPECT_EQ(http->count(kLogout), 0u);
    EXPECT_FALSE(model->loginError());
}

// A 401 during a refresh signs out with the expiry notice and stops sessions and the loop. It
// keeps the earlier 500 message, the last refresh time and the same client, and sends no logout,
// so nothing more goes out.
TEST_F(ModelRefresh, RefusedTokenDuringARefreshExpiresTheSession) {
    http->on(kHosts, hostsAnswer({hostJSON(kHostA, "Poste A")}));
    signInWithPassword();
    const auto lastRefresh = model->lastRefresh();
    http->once(kHosts, ScriptedHTTPTransport::json(500, {}));
    advance(seconds(15));
    ASSERT_TRUE(model->listError());
    auto session = model->openSession(model->hosts().at(0));
    ASSERT_TRUE(session);
    const auto client = model->api();
    http->once(kHosts, ScriptedHTTPTransport::json(401, {}));
    advance(seconds(15));
    EXPECT_EQ(model->auth(), AuthState::loggedOut());
    EXPECT_EQ(model->loginNotice(), tr("Votre session a expiré. Reconnectez-vous."));
    EXPECT_TRUE(model->hosts().empty());
    EXPECT_TRUE(model->sessions().empty());
    EXPECT_EQ(sessionFactory.made.at(0)->stops, 1);
    EXPECT_FALSE(model->account() || model->refreshing() || model->autoRefreshRunning());
    EXPECT_FALSE(storedSession());
    // Expiry keeps the last list error, the time of the last refresh and the client.
    EXPECT_EQ(model->listError(), APIError::forResponse(500, "", false).message());
    EXPECT_EQ(model->lastRefresh(), lastRefresh);
    EXPECT_EQ(model->api(), client);
    const auto requests = http->count();
    advance(seconds(60));
    EXPECT_EQ(http->count(), requests);
    EXPECT_EQ(http->count(kLogout), 0u);
}

// The new sign-in ends the running refresh at once. Three lists: the first sign-in's, its
// 15-second cycle and the new one's; a single loop then adds one more 15 seconds later.
TEST_F(ModelRefresh, SignInDuringARefreshKeepsTheListRefreshing) {
    signInWithPassword();
    // The next cycle's list is on its way when the technician signs in again.
    main->advanceTo(main->now() + seconds(15));
    ASSERT_TRUE(model->refreshing());
    acceptPassword(kToken2);
    model->signIn("manon@demo.test", "motdepasse");
    EXPECT_FALSE(model->refreshing());
    settle();
    EXPECT_EQ(model->auth(), AuthState::authenticated());
    EXPECT_EQ(http->count(kHosts), 3u);  // the first sign-in's two and the new one's
    EXPECT_FALSE(model->refreshing());
    advance(seconds(15));
    EXPECT_EQ(http->count(kHosts), 4u);
}

// Cancelling the code ends the running refresh as well; the next sign-in's list makes three, and
// no extra list is sent.
TEST_F(ModelRefresh, CancelledCodeDuringARefreshKeepsTheListRefreshing) {
    signInWithPassword();
    main->advanceTo(main->now() + seconds(15));
    ASSERT_TRUE(model->refreshing());
    model->cancelTOTP();
    EXPECT_FALSE(model->refreshing());
    settle();
    signInWithPassword();
    EXPECT_FALSE(model->refreshing());
    EXPECT_EQ(http->count(kHosts), 3u);
}
