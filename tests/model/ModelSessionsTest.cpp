// The session registry, the enrolment factory and the web pages.
#include "model/ModelFixture.hpp"

#include "core/crypto/Uuid.hpp"
#include "core/l10n/AidraLocalization.hpp"
#include "core/proto/Base64URL.hpp"
#include "console/viewer/HostAnnouncement.hpp"

using namespace aidra;
using namespace aidra::testing;
using Json = nlohmann::json;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

// Every test starts from a signed-in model whose scripted host list has three hosts. Host B
// carries a workspace id and name and has force_allowed false. Host C is given a false third
// argument, and the tests below expect it to get no session.
class ModelSessions : public ModelTest {
protected:
    void SetUp() override {
        // Left true so that the tests here never call requestGrant themselves.
        // SessionGrantKeepsTheClientOfItsOpening turns it off so that it can choose when the grant
        // request goes out.
        sessionFactory.grantOnStart = true;
        // B's workspace_name becomes the client name of its sessions. Its force_allowed false
        // makes openForcedSession refuse it.
        http->on(kHosts, ScriptedHTTPTransport::json(
                             200, {{"hosts",
                                    {hostJSON(kHostA, "Poste A"),
                                     {{"id", kHostB}, {"name", "Poste B"}, {"online", true}, {"force_allowed", false},
                                      {"workspace_id", "dddddddd-0000-4000-8000-000000000004"},
                                      {"workspace_name", "Cabinet Dupont"}},
                                     hostJSON(kHostC, "Poste C", false)}}}));
        // The ordinary, forced and code paths all get the same scripted grant answer. Tests
        // therefore tell the paths apart by the request path they hit, not by the answer.
        http->on("POST /api/hosts/" + std::string(kHostA) + "/session", grantAnswer());
        http->on("POST /api/hosts/" + std::string(kHostA) + "/session/forced", grantAnswer());
        http->on("POST /api/session/claim", grantAnswer());
        // The order matters. The model is built, it restores (with nothing stored it signs out
        // without a request), and only then the password sign-in runs. This leaves each test with
        // an authenticated model.
        make();
        model->restoreSession();
        settle();
        signInWithPassword();
    }
    // The answer carries a 32-character ticket and a 32-byte key in base64url. Its session_id is
    // the server's own id. It is distinct from the lowercase UUID that openSession returns.
    static http::HTTPResponse grantAnswer() {
        return ScriptedHTTPTransport::json(200, {{"session_id", "eeeeeeee-0000-4000-8000-000000000005"},
                                                 {"ticket", std::string(32, 'a')},
                                                 {"agent_pubkey", Base64URL::encode(Bytes(32, 7))}});
    }
    // Returns a reference into model->hosts(), so it stays valid only until the list is replaced.
    // Tests that change a field copy it first, as with auto a. An unknown name throws, so the test
    // fails at once.
    const HostSummary& hostNamed(const std::string& name) const {
        for (const auto& h : model->hosts())
            if (h.name == name) return h;
        throw std::runtime_error(name);
    }
    // Maps an id returned by the model back to the fake the factory built. It returns nullptr when
    // no such session was made, and callers dereference the result without checking.
    std::shared_ptr<FakeRegisteredSession> made(const std::string& id) const {
        for (const auto& s : sessionFactory.made)
            if (s->id() == id) return s;
        return nullptr;
    }

    static constexpr const char* kHostA = "aaaaaaaa-0000-4000-8000-000000000001";
    static constexpr const char* kHostB = "bbbbbbbb-0000-4000-8000-000000000002";
    static constexpr const char* kHostC = "cccccccc-0000-4000-8000-000000000003";
};

}  // namespace

// A second open of the same host returns the first id without building a session or sending
// another grant. The single grant request carries only the viewer key, plus the signed-in token as
// its cookie.
TEST_F(ModelSessions, OpeningTwiceGivesTheSameSessionAndOneGrant) {
    const auto& a = hostNamed("Poste A");
    const auto first = model->openSession(a);
    ASSERT_TRUE(first);
    EXPECT_TRUE(isLowercaseUUID(*first));
    const auto second = model->openSession(a);
    EXPECT_EQ(second, first);
    EXPECT_EQ(sessionFactory.made.size(), 1u);
    settle();
    // The request is only looked for after settle, because the grant goes out asynchronously after
    // openSession returns.
    const auto grants = http->requests("POST /api/hosts/" + std::string(kHostA) + "/session");
    ASSERT_EQ(grants.size(), 1u);
    EXPECT_EQ(grants[0].json(), (Json{{"pubkey", "viewer-public-key"}}));
    EXPECT_EQ(cookieOf(grants[0]), "aidra_session=" + kToken);

    const auto session = made(*first);
    ASSERT_TRUE(session->grant && session->grant->ok());
    EXPECT_EQ(session->grant->value().sessionID, "eeeeeeee-0000-4000-8000-000000000005");
    // The second argument mirrors setup.forced. It is false here and true for the forced session
    // in the next test.
    EXPECT_EQ(session->setup.kind, SessionKind::enrolled(kHostA, false));
    EXPECT_EQ(session->setup.title, "Poste A");
    EXPECT_EQ(session->setup.organizationName, "Ostrel Démo SA");
    // A's client name is the localized fixed label. Host B, which carries a workspace, gets its
    // workspace name instead.
    EXPECT_EQ(session->setup.clientName, tr("Parc commun"));
    EXPECT_FALSE(session->setup.forced);
    EXPECT_EQ(session->setup.endpoint, model->endpoint());
    EXPECT_EQ(session->starts, 1);
    EXPECT_EQ(session->quality, QualityMode::automatic);
    EXPECT_EQ(session->background, true);
    // The controller looked up by id is the very object the factory made, not a wrapper.
    EXPECT_EQ(model->sessionController(*first), session);
}

// Ending a session does not unregister it. Opening the host again builds a second session with a
// new id, and both stay listed: 2 entries.
TEST_F(ModelSessions, AnEndedSessionGivesANewOne) {
    const auto& a = hostNamed("Poste A");
    const auto first = *model->openSession(a);
    made(first)->end();
    const auto second = model->openSession(a);
    ASSERT_TRUE(second);
    EXPECT_NE(*second, first);
    EXPECT_EQ(model->sessions().size(), 2u);
    EXPECT_TRUE(model->sessionController(first)->isEnded());
}

// Opening a host that has a running forced session returns that forced session. A further forced
// request always builds another session.
TEST_F(ModelSessions, RunningForcedSessionIsFoundAndOfflineHostsGetNone) {
    auto a = hostNamed("Poste A");
    const auto forced = model->openForcedSession(a, "  Panne urgente  ");
    ASSERT_TRUE(forced);
    EXPECT_EQ(model->openSession(a), forced);
    settle();
    // The reason is sent trimmed: "  Panne urgente  " goes out as "Panne urgente".
    const auto body = http->requests("POST /api/hosts/" + std::string(kHostA) + "/session/forced").at(0).json();
    EXPECT_EQ(body["reason"], "Panne urgente");
    EXPECT_TRUE(made(*forced)->setup.forced);
    EXPECT_EQ(made(*forced)->setup.kind, SessionKind::enrolled(kHostA, true));
    // A second forced session is another session.
    EXPECT_NE(model->openForcedSession(a, "Encore"), forced);

    // Offline: none, even with a session of that host still running.
    a.online = false;
    // The copy's online flag is set false while a session for A is still running, yet openSession
    // gives none. So the online check comes before the lookup of a running session.
    EXPECT_FALSE(model->openSession(a));
    EXPECT_FALSE(model->openForcedSession(a, "Panne"));
    // Host C is refused for an ordinary open. The next two lines refuse B, which lacks forced
    // access, and a reason that is only whitespace.
    EXPECT_FALSE(model->openSession(hostNamed("Poste C")));
    // No forced access, or no usable reason: none.
    EXPECT_FALSE(model->openForcedSession(hostNamed("Poste B"), "Panne"));
    EXPECT_FALSE(model->openForcedSession(hostNamed("Poste A"), " \n\t "));
    // Only the two forced sessions were built. No refused call reached the factory.
    EXPECT_EQ(sessionFactory.made.size(), 2u);
}

// Every kind of whitespace is stripped before the six ASCII digits are checked. This includes the
// newline here, and the no-break space and line separator of the second code.
TEST_F(ModelSessions, CodeSessionsClaimTheSixDigits) {
    const auto id = model->openCodeSession("12 34\n56");
    ASSERT_TRUE(id);
    settle();
    EXPECT_EQ(http->requests("POST /api/session/claim").at(0).json(),
              (Json{{"code", "123456"}, {"pubkey", "viewer-public-key"}}));
    const auto session = made(*id);
    // A code session has no host, so its title is a fixed localized label and it has no client
    // name. The organization name still comes from the signed-in account.
    EXPECT_EQ(session->setup.kind, SessionKind::code());
    EXPECT_EQ(session->setup.title, tr("Séance par code"));
    EXPECT_FALSE(session->setup.clientName);
    EXPECT_FALSE(session->setup.forced);
    EXPECT_EQ(session->setup.organizationName, "Ostrel Démo SA");
    EXPECT_TRUE(model->openCodeSession("\u00a0654321\u2028"));

    // The rejections cover 5 and 7 digits, a letter, a hyphen, the empty string, and six digits
    // from two non-ASCII digit sets. Only ASCII 0-9 count.
    for (const char* bad : {"12345", "1234567", "12a456", "\u0661\u0662\u0663\u0664\u0665\u0666",
                            "\uff11\uff12\uff13\uff14\uff15\uff16", "", "12-456"}) {
        EXPECT_FALSE(model->openCodeSession(bad)) << bad;
    }
    settle();
    // Two claims, one per accepted code, show that each rejected code sent nothing.
    EXPECT_EQ(http->count("POST /api/session/claim"), 2u);
}

// The client name is looked up in the current host list by id, not taken from the HostSummary
// passed in.
TEST_F(ModelSessions, ClientNameAndOrganisationName) {
    const auto b = model->openSession(hostNamed("Poste B"));
    EXPECT_EQ(made(*b)->setup.clientName, "Cabinet Dupont");
    // A host no longer in the list has no client name.
    HostSummary gone;
    gone.id = "ffffffff-0000-4000-8000-000000000006";
    gone.name = "Disparu";
    gone.online = true;
    // A host absent from the list still opens, because it is online. Its title comes from the
    // summary, but it gets no client name.
    const auto g = model->openSession(gone);
    EXPECT_FALSE(made(*g)->setup.clientName);
    EXPECT_EQ(made(*g)->setup.title, "Disparu");
}

// After signing in again with an account answer built only from operatorJSON, the account has no
// tenant. So the organization name is empty even for a code session.
TEST_F(ModelSessions, WithoutTenantNoOrganisationName) {
    model->signOut();
    settle();
    // Scripted before the sign-in so that the new sign-in reads it.
    http->on(kMe, ScriptedHTTPTransport::json(200, {{"operator", operatorJSON()}}));
    signInWithPassword();
    const auto id = model->openCodeSession("123456");
    EXPECT_FALSE(made(*id)->setup.organizationName);
}

// Turning grantOnStart off delays the grant until after the client has changed. This shows which
// client the session holds.
TEST_F(ModelSessions, SessionGrantKeepsTheClientOfItsOpening) {
    sessionFactory.grantOnStart = false;
    const auto id = model->openSession(hostNamed("Poste A"));
    model->signOut();
    settle();
    acceptPassword(kToken2);
    model->signIn("manon@demo.test", "motdepasse");
    settle();
    // The grant still goes through the client of the session's opening (its token now revoked).
    made(*id)->requestGrant();
    settle();
    const auto grant = http->requests("POST /api/hosts/" + std::string(kHostA) + "/session").at(0);
    // No Cookie header: the client held since the opening no longer carries a token after the
    // sign-out. The new token from kToken2 is not used.
    EXPECT_FALSE(grant.header("Cookie"));
}

// Ending a session raises sessionRevision by exactly one, notifies observers and schedules one
// host-list refresh 1000 ms later. At 999 ms the count is unchanged; the extra millisecond
// triggers it.
TEST_F(ModelSessions, EndedSessionsCountAndRefreshOneSecondLater) {
    const auto id = *model->openSession(hostNamed("Poste A"));
    const auto lists = http->count(kHosts);
    const auto revision = model->sessionRevision();
    changes = 0;
    made(id)->end();
    EXPECT_EQ(model->sessionRevision(), revision + 1);
    EXPECT_GT(changes, 0);
    advance(milliseconds(999));
    EXPECT_EQ(http->count(kHosts), lists);
    advance(milliseconds(1));
    EXPECT_EQ(http->count(kHosts), lists + 1);
    // It stays registered, ended, until its window closes.
    EXPECT_TRUE(model->sessionController(id));
    // Closing an already ended session stops it once and unregisters it. It does not raise the
    // revision a second time.
    model->closeSession(id);
    EXPECT_FALSE(model->sessionController(id));
    EXPECT_EQ(made(id)->stops, 1);
    EXPECT_EQ(model->sessionRevision(), revision + 1);
}

TEST_F(ModelSessions, ClosingSessions) {
    const auto a = *model->openSession(hostNamed("Poste A"));
    const auto code = *model->openCodeSession("123456");
    // An unknown id is ignored and both sessions stay registered.
    model->closeSession("00000000-0000-4000-8000-000000000000");
    EXPECT_EQ(model->sessions().size(), 2u);
    // Closing a live session stops it, marks it ended and removes it, so one session is left.
    model->closeSession(a);
    EXPECT_EQ(made(a)->stops, 1);
    EXPECT_TRUE(made(a)->isEnded());
    EXPECT_EQ(model->sessions().size(), 1u);

    // closeAllSessions stops every one, ended ones too, and keeps the registry.
    made(code)->end();
    model->closeAllSessions();
    EXPECT_EQ(made(code)->stops, 1);
    EXPECT_TRUE(made(code)->isEnded());
    EXPECT_EQ(model->sessions().size(), 1u);
}

// Controllers come from the model but use its client, host list and pin store. The tests check
// that they keep working after the model is gone.
TEST_F(ModelSessions, EnrolmentControllerOverTheModelsClientAndList) {
    const std::string newHost = "99999999-0000-4000-8000-000000000009";
    const Bytes identity(32, 0x42);
    http->on("POST /api/enrolment", ScriptedHTTPTransport::json(200, {{"code", "123456"}, {"expires_in", 600}}));
    http->on("POST /api/workspaces/dddddddd-0000-4000-8000-000000000004/enrolment",
             ScriptedHTTPTransport::json(200, {{"code", "234567"}}));
    http->on("POST /api/session/claim", grantAnswer());
    // Drives one ceremony up to word confirmation. The controller must show waitingForClient after
    // open before join creates the ceremony session. Grant, pairing and the word report come
    // before confirmWordsMatch.
    auto enrol = [&](const std::shared_ptr<EnrolmentController>& c) -> ScriptedCeremonySession& {
        c->open();
        settle();
        EXPECT_EQ(EnrolmentStep::name(c->step().kind()), "waitingForClient");
        c->join();
        auto& session = *ceremonies->made.back();
        session.requestGrant();
        settle();
        session.pair();
        session.reportWords({"abricot", "balcon", "cerise", "domino"});
        settle();
        c->confirmWordsMatch();
        settle();
        return session;
    };

    // With no workspace, the controller posts to the general enrolment path with the model's
    // session cookie, then claims the code it got back.
    auto controller = model->makeEnrolmentController(std::nullopt, std::nullopt);
    EXPECT_EQ(controller->step(), EnrolmentStep::idle());
    EXPECT_FALSE(controller->workspaceID() || controller->workspaceName());
    EXPECT_EQ(controller->endpoint(), model->endpoint());
    auto& session = enrol(controller);
    EXPECT_EQ(cookieOf(http->requests("POST /api/enrolment").at(0)), "aidra_session=" + kToken);
    EXPECT_EQ(http->requests("POST /api/session/claim").at(0).json()["code"], "123456");
    // After the words are confirmed the controller waits in awaitingKey until the host announces
    // itself.
    EXPECT_EQ(EnrolmentStep::name(controller->step().kind()), "awaitingKey");

    // The key is pinned in the model's store; the pinned hosts show it at once, the list a second later.
    const auto lists = http->count(kHosts);
    // The announced identity is pinned. A PinStore built over the fixture's store reads back the
    // same 32 bytes.
    session.announce(HostAnnouncement::announced(newHost, identity));
    settle();
    ASSERT_EQ(controller->step().kind(), EnrolmentStep::Case::finished);
    EXPECT_EQ(controller->step().outcome()->hostID, newHost);
    EXPECT_TRUE(model->isPinned(newHost));
    EXPECT_EQ(PinStore(store).pinnedKey(newHost), identity);
    // As with an ended session, the host list refresh comes exactly 1000 ms later.
    advance(milliseconds(999));
    EXPECT_EQ(http->count(kHosts), lists);
    advance(milliseconds(1));
    EXPECT_EQ(http->count(kHosts), lists + 1);

    // The list is read when the controller joins, not when it is made: a host listed
    // meanwhile counts as enrolled already and is not pinned.
    auto chosen = model->makeEnrolmentController("dddddddd-0000-4000-8000-000000000004", "Cabinet Dupont");
    EXPECT_EQ(chosen->workspaceName(), "Cabinet Dupont");
    const std::string listedLater = "88888888-0000-4000-8000-000000000008";
    // The list is replaced and 15 seconds pass, so the model's list holds listedLater before the
    // controller joins. The announcement then gives alreadyEnrolledHost and pins nothing.
    http->on(kHosts, ScriptedHTTPTransport::json(200, {{"hosts", {hostJSON(listedLater, "Nouveau")}}}));
    advance(seconds(15));
    auto& second = enrol(chosen);
    EXPECT_EQ(http->requests("POST /api/workspaces/dddddddd-0000-4000-8000-000000000004/enrolment").size(), 1u);
    second.announce(HostAnnouncement::announced(listedLater, identity));
    settle();
    ASSERT_TRUE(chosen->step().outcome());
    EXPECT_EQ(*chosen->step().outcome(), EnrolmentOutcome::alreadyEnrolledHost());
    EXPECT_FALSE(model->isPinned(listedLater));

    // A controller outliving the model still pins, and touches nothing of the model.
    auto orphan = model->makeEnrolmentController(std::nullopt, std::nullopt);
    http->on("POST /api/enrolment", ScriptedHTTPTransport::json(200, {{"code", "654321"}}));
    model.reset();
    auto& last = enrol(orphan);
    last.announce(HostAnnouncement::announced(listedLater, identity));
    settle();
    // The outcome carries listedLater's id. With no model there is no list to find it in, so it is
    // treated as a new host.
    EXPECT_EQ(orphan->step().outcome()->hostID, listedLater);
    // Advancing past the one-second refresh delay checks that the pending refresh does not touch
    // the destroyed model.
    advance(seconds(2));
}

// The workspace model mirrors the model's auth state, account and hosts. Its workspace service
// stays the same object while the client does not change.
TEST_F(ModelSessions, WorkspaceAdministrationSeesTheModel) {
    auto workspaces = model->workspaceModel();
    EXPECT_TRUE(workspaces->isAuthenticated());
    EXPECT_EQ(workspaces->account(), model->account());
    EXPECT_EQ(workspaces->hosts(), model->hosts());
    const auto service = workspaces->workspaceService();
    ASSERT_TRUE(service);
    EXPECT_EQ(workspaces->workspaceService(), service);
    bool refreshed = false;
    const auto lists = http->count(kHosts);
    // refreshHosts triggers one list request and calls back after it settles.
    workspaces->refreshHosts([&] { refreshed = true; });
    settle();
    EXPECT_TRUE(refreshed);
    EXPECT_EQ(http->count(kHosts), lists + 1);
    EXPECT_TRUE(workspaces->makeEnrolmentController(std::nullopt, std::nullopt));

    // A new client, a new service object.
    model->signOut();
    settle();
    EXPECT_FALSE(workspaces->isAuthenticated());
    // Signing out replaces the client, so a different service object is returned.
    EXPECT_NE(workspaces->workspaceService(), service);

    // With the model gone, everything reads empty. refreshHosts calls back at once without any
    // settle, and no enrolment controller can be made.
    model.reset();
    EXPECT_FALSE(workspaces->isAuthenticated() || workspaces->account() || workspaces->workspaceService());
    EXPECT_TRUE(workspaces->hosts().empty());
    refreshed = false;
    workspaces->refreshHosts([&] { refreshed = true; });
    EXPECT_TRUE(refreshed);
    EXPECT_FALSE(workspaces->makeEnrolmentController(std::nullopt, std::nullopt));
}

// Each page is the console URL with a fragment. The profile adds the account id only while signed
// in.
TEST_F(ModelSessions, WebPages) {
    model->openWebConsole();
    model->openInterventionFolders();
    model->openProfile();
    const std::string console = ServerEndpoint::production().baseURL() + "/console/";
    EXPECT_EQ(browser->opened, (std::vector<std::string>{console, console + "#dossiers-intervention",
                                                         console + "#profil&compte=" + kOperatorID}));

    model->signOut();
    settle();
    // The endpoint can be changed only after signing out. Both later pages use the new base URL
    // and its port.
    model->selectEndpoint(ServerEndpoint::parse("https://aidra.example.ch:8443"));
    browser->opened.clear();
    model->openProfile();
    model->openWebConsole();
    EXPECT_EQ(browser->opened, (std::vector<std::string>{"https://aidra.example.ch:8443/console/#profil",
                                                         "https://aidra.example.ch:8443/console/"}));
}

// The account id comes back upper-cased, yet the profile link uses the lowercase kOperatorID. So
// the id is lowercased when the link is built.
TEST_F(ModelSessions, ProfileOfAnUpperCaseAccountID) {
    std::string upper = kOperatorID;
    // The cast to unsigned char keeps std::toupper defined for bytes above 127.
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto me = meJSON();
    me["operator"]["id"] = upper;
    http->on(kMe, ScriptedHTTPTransport::json(200, me));
    model->signOut();
    settle();
    signInWithPassword();
    model->openProfile();
    EXPECT_EQ(browser->opened.back(), ServerEndpoint::production().consoleURL() + "#profil&compte=" + kOperatorID);
}
