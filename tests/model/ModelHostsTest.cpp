// The host list: its order, late answers, failures and removal with unpinning.
#include "model/ModelFixture.hpp"

#include "console/model/HostOrder.hpp"

using namespace aidra;
using namespace aidra::testing;
using Json = nlohmann::json;
using std::chrono::seconds;

namespace {

// Builds a summary with only id, name and online set; every other field keeps its default.
HostSummary host(std::string id, std::string name, bool online) {
    HostSummary h;
    h.id = std::move(id);
    h.name = std::move(name);
    h.online = online;
    return h;
}

std::vector<std::string> ids(const std::vector<HostSummary>& hosts) {
    std::vector<std::string> out;
    for (const auto& h : hosts) out.push_back(h.id);
    return out;
}

// SetUp restores from an empty store, so each test starts logged out with the model already made.
class ModelHosts : public ModelTest {
protected:
    void SetUp() override {
        make();
        model->restoreSession();
        settle();
    }
    // Replaces the standing host-list answer; it goes on serving every later refresh until it is
    // replaced.
    void listAnswers(std::vector<Json> hosts) { http->on(kHosts, ScriptedHTTPTransport::json(200, {{"hosts", hosts}})); }

    static constexpr const char* kHostA = "aaaaaaaa-0000-4000-8000-000000000001";
    static constexpr const char* kHostB = "bbbbbbbb-0000-4000-8000-000000000002";
    static constexpr const char* kDeleteA = "DELETE /api/hosts/aaaaaaaa-0000-4000-8000-000000000001";
};

}  // namespace

// Every case runs in every language. Online hosts come first, then names compare with digit runs
// taken as numbers, ignoring case and accents. Equal keys keep the service's order. Example:
// "Poste 2" sorts before "poste 10" because 2 < 10, although "1" < "2" as text.
TEST(HostOrder, OnlineFirstThenNamesAsPeopleSortThem) {
    struct Case {
        const char* name;
        std::vector<HostSummary> given;  // in the service's order
        std::vector<std::string> expected;  // ids
    };
    const Case cases[] = {
        {"numbers by value, case ignored", {host("10", "poste 10", true), host("2", "Poste 2", true)}, {"2", "10"}},
        {"digit runs", {host("100", "mac 100", true), host("10", "Mac 10", true), host("9", "Mac 9", true)},
         {"9", "10", "100"}},
        {"online first whatever the names",
         {host("a", "Alpha", false), host("z", "Zeta", true), host("b", "Beta", false), host("y", "Yankee", true)},
         {"y", "z", "a", "b"}},
        {"accented letters sort with their base letter",
         {host("z", "Zoé", true), host("e", "Émile", true), host("a", "adam", true)}, {"a", "e", "z"}},
        {"equal keys keep the service's order",
         {host("3", "POSTE", true), host("1", "poste", true), host("2", "Poste", true)}, {"3", "1", "2"}},
        {"equal keys keep it the other way round too",
         {host("2", "Poste", true), host("1", "poste", true), host("3", "POSTE", true)}, {"2", "1", "3"}},
        {"empty", {}, {}},
    };
    for (const auto language : AidraLanguage::allCases()) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(language.rawValue()) + ": " + c.name);
            auto hosts = c.given;
            sortHostsForDisplay(hosts, language);
            EXPECT_EQ(ids(hosts), c.expected);
        }
    }
}

// Both online hosts sort by number, B ("Poste 2") before A ("poste 10"), and the offline "Aaron"
// comes last despite its name.
TEST_F(ModelHosts, RefreshSortsAndStampsTheList) {
    listAnswers({hostJSON(kHostA, "poste 10", true), hostJSON(kHostB, "Poste 2", true),
                 hostJSON("cccccccc-0000-4000-8000-000000000003", "Aaron", false)});
    pin(kHostB);
    signInWithPassword();
    EXPECT_EQ(ids(model->hosts()), (std::vector<std::string>{kHostB, kHostA, "cccccccc-0000-4000-8000-000000000003"}));
    ASSERT_TRUE(model->lastRefresh());
    EXPECT_FALSE(model->listError());
    EXPECT_FALSE(model->refreshing());
    // The pins are read again at each successful refresh.
    EXPECT_TRUE(model->isPinned(kHostB));
    PinStore(store).unpin(kHostB);
    pin(kHostA);
    // Fifteen seconds bring the next cycle, which reads the changed pins.
    advance(seconds(15));
    EXPECT_EQ(model->pinnedHostIDs(), std::set<std::string>{kHostA});
    // With the store failing, the next refresh leaves the model with no pinned hosts.
    store->failing = true;
    advance(seconds(15));
    EXPECT_TRUE(model->pinnedHostIDs().empty());
}

// A failed refresh keeps the old list and its time, shows the error message built from the
// response, and leaves the sign-in alone.
TEST_F(ModelHosts, FailedRefreshKeepsTheListUntilTheNextSuccess) {
    listAnswers({hostJSON(kHostA, "A")});
    signInWithPassword();
    const auto first = model->lastRefresh();
    http->once(kHosts, ScriptedHTTPTransport::json(503, {{"error", "relay_draining"}}));
    advance(seconds(15));
    EXPECT_EQ(ids(model->hosts()), std::vector<std::string>{kHostA});
    EXPECT_EQ(model->lastRefresh(), first);
    EXPECT_EQ(model->listError(), APIError::forResponse(503, R"({"error":"relay_draining"})", false).message());
    EXPECT_EQ(model->auth(), AuthState::authenticated());
    listAnswers({});
    advance(seconds(15));
    EXPECT_TRUE(model->hosts().empty());
    EXPECT_FALSE(model->listError());
    EXPECT_GT(*model->lastRefresh(), *first);
}

// Each pass ends with cancelTOTP, so the next pass can sign in again from a known state.
TEST_F(ModelHosts, LateAnswerAfterAnIdentityChangeChangesNothing) {
    for (const bool lateFailure : {false, true}) {
        SCOPED_TRACE(lateFailure ? "late failure" : "late success");
        listAnswers({hostJSON(kHostA, "A")});
        signInWithPassword();
        const auto lastRefresh = model->lastRefresh();
        // The next cycle's list is on its way when another sign-in starts.
        main->advanceTo(main->now() + seconds(15));
        ASSERT_TRUE(model->refreshing());
        if (lateFailure) {
            http->once(kHosts, ScriptedHTTPTransport::json(500, {}));
        } else {
            listAnswers({hostJSON(kHostB, "B")});
        }
        askForCode();
        model->signIn("totp@demo.test", "motdepasse");
        // io runs the list request first, then the login, so the list answer reaches main after
        // the new sign-in began and must be dropped.
        io->runUntilIdle();       // the list and the sign-in answer
        main->runUntilIdle();
        EXPECT_EQ(model->auth(), AuthState::totp("challenge-1"));
        EXPECT_EQ(ids(model->hosts()), std::vector<std::string>{kHostA});
        EXPECT_EQ(model->lastRefresh(), lastRefresh);
        EXPECT_FALSE(model->listError());
        EXPECT_FALSE(model->refreshing());
        settle();
        model->cancelTOTP();
    }
}

// While logged out, the completion runs at once and no request is sent.
TEST_F(ModelHosts, RefreshOnlyWhileSignedInAndNotRunning) {
    bool done = false;
    model->refreshHosts([&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_FALSE(model->refreshing());
    settle();
    EXPECT_EQ(http->count(kHosts), 0u);

    signInWithPassword();
    main->advanceTo(main->now() + seconds(15));
    ASSERT_TRUE(model->refreshing());
    done = false;
    changes = 0;
    model->refreshHosts([&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(changes, 0);
    settle();
    // Two lists: the sign-in's and the timer's; the refresh asked for while that one ran sent
    // none.
    EXPECT_EQ(http->count(kHosts), 2u);
}

// Removal deletes first, then unpins, then lists again. The pins seen inside the list handler show
// the unpin happened before the list request.
TEST_F(ModelHosts, RemovalUnpinsThenRefreshes) {
    listAnswers({hostJSON(kHostA, "A"), hostJSON(kHostB, "B")});
    pin(kHostA);
    pin(kHostB);
    signInWithPassword();
    const auto removed = model->hosts().at(0);
    ASSERT_EQ(removed.id, kHostA);
    http->once(kDeleteA, ScriptedHTTPTransport::empty(204));
    std::set<std::string> pinnedWhenListed;
    // The handler runs when the request arrives, so it samples the pins at that moment.
    http->once(kHosts, [&](const http::HTTPRequest&) {
        pinnedWhenListed = pinned();
        return ScriptedHTTPTransport::json(200, {{"hosts", {hostJSON(kHostB, "B")}}});
    });
    // The outer optional tells that the completion ran, the inner one whether it reported an
    // error.
    std::optional<std::optional<APIError>> result;
    model->removeHost(removed, [&](std::optional<APIError> e) { result = std::move(e); });
    settle();
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    EXPECT_EQ(pinnedWhenListed, std::set<std::string>{kHostB});
    EXPECT_EQ(ids(model->hosts()), std::vector<std::string>{kHostB});
    EXPECT_EQ(model->pinnedHostIDs(), std::set<std::string>{kHostB});
    EXPECT_EQ(cookieOf(http->requests(kDeleteA).at(0)), "aidra_session=" + kToken);
}

// A 404 is reported as notFound; the pin stays, no list is requested and the session is kept.
TEST_F(ModelHosts, FailedRemovalKeepsThePin) {
    listAnswers({hostJSON(kHostA, "A")});
    pin(kHostA);
    signInWithPassword();
    const auto lists = http->count(kHosts);
    http->once(kDeleteA, ScriptedHTTPTransport::json(404, {}));
    std::optional<std::optional<APIError>> result;
    model->removeHost(model->hosts().at(0), [&](std::optional<APIError> e) { result = std::move(e); });
    settle();
    ASSERT_TRUE(result && *result);
    EXPECT_EQ((*result)->kind(), APIError::Kind::notFound);
    EXPECT_EQ(pinned(), std::set<std::string>{kHostA});
    EXPECT_TRUE(model->isPinned(kHostA));
    EXPECT_EQ(http->count(kHosts), lists);
    EXPECT_EQ(model->auth(), AuthState::authenticated());
}

// A refused token during removal signs out with a notice and clears the list, as a refused refresh
// does.
TEST_F(ModelHosts, RemovalWithARefusedTokenExpiresTheSession) {
    listAnswers({hostJSON(kHostA, "A")});
    signInWithPassword();
    http->once(kDeleteA, ScriptedHTTPTransport::json(401, {}));
    std::optional<std::optional<APIError>> result;
    model->removeHost(model->hosts().at(0), [&](std::optional<APIError> e) { result = std::move(e); });
    settle();
    ASSERT_TRUE(result && *result);
    EXPECT_EQ((*result)->kind(), APIError::Kind::unauthenticated);
    EXPECT_EQ(model->auth(), AuthState::loggedOut());
    EXPECT_TRUE(model->loginNotice());
    EXPECT_TRUE(model->hosts().empty());
}

// Sign-out and the new sign-in are queued before the delete is answered. The 401 belongs to the
// earlier token, so it reaches the completion but leaves the kToken2 session alone.
TEST_F(ModelHosts, LateRefusalOfAnEarlierTokenKeepsTheNewSignIn) {
    listAnswers({hostJSON(kHostA, "A")});
    signInWithPassword();
    http->once(kDeleteA, ScriptedHTTPTransport::json(401, {}));
    std::optional<std::optional<APIError>> result;
    model->removeHost(model->hosts().at(0), [&](std::optional<APIError> e) { result = std::move(e); });
    model->signOut();
    acceptPassword(kToken2);
    model->signIn("manon@demo.test", "motdepasse");
    settle();
    ASSERT_TRUE(result && *result);
    EXPECT_EQ((*result)->kind(), APIError::Kind::unauthenticated);
    EXPECT_EQ(model->auth(), AuthState::authenticated());
    EXPECT_FALSE(model->loginNotice());
    EXPECT_EQ(model->api()->sessionToken(), kToken2);
}

// The host is pinned after sign-in and the store then fails, so unpinning fails; removal still
// reports success and the list is refreshed.
TEST_F(ModelHosts, PinFailureAfterRemovalIsIgnored) {
    listAnswers({hostJSON(kHostA, "A")});
    signInWithPassword();
    pin(kHostA);
    store->failing = true;
    http->once(kDeleteA, ScriptedHTTPTransport::empty(204));
    listAnswers({});
    std::optional<std::optional<APIError>> result;
    model->removeHost(model->hosts().at(0), [&](std::optional<APIError> e) { result = std::move(e); });
    settle();
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    EXPECT_TRUE(model->hosts().empty());
}
