// Construction, restore, browser sign-in and password sign-in on virtual time.
#include "model/ModelFixture.hpp"

#include "core/l10n/AidraLocalization.hpp"
#include "core/secrets/FailingSecretStore.hpp"

using namespace aidra;
using namespace aidra::testing;
using Json = nlohmann::json;

namespace {

// Builds the model and leaves it in awaitingBrowser. Every poll is answered pending, so only the
// poll limit, a cancel or another sign-in ends the wait.
class ModelSignIn : public ModelTest {
protected:
    // Signed out, then waiting for the browser's confirmation, every poll pending.
    ConsoleModel& waitInBrowser() {
        startAnswers();
        http->on(kPoll, pending());
        auto& m = make();
        m.restoreSession();
        settle();
        m.startBrowserLogin();
        settle();
        return m;
    }
};

}  // namespace

// Each case starts from fresh defaults. A loopback http address maps to local development, and
// https with a port is accepted. A path or clear text to a remote host falls back to production. A
// non-boolean remember flag keeps true.
TEST_F(ModelSignIn, ConstructionReadsTheDefaults) {
    struct Case {
        const char* name;
        std::function<void(FakeSettingsStore&)> given;
        ServerEndpoint endpoint;
        bool rememberMe;
        std::string lastEmail;
    };
    const Case cases[] = {
        {"empty", [](auto&) {}, ServerEndpoint::production(), true, ""},
        {"local development", [](auto& d) { d.setString("relais", "http://127.0.0.1:8787"); },
         ServerEndpoint::localDevelopment(), true, ""},
        {"typed service", [](auto& d) { d.setString("relais", "https://aidra.example.ch:8443"); },
         ServerEndpoint::parse("https://aidra.example.ch:8443"), true, ""},
        {"address with a path", [](auto& d) { d.setString("relais", "https://aidra.example.ch/api"); },
         ServerEndpoint::production(), true, ""},
        {"clear text to a remote host", [](auto& d) { d.setString("relais", "http://aidra.example.ch"); },
         ServerEndpoint::production(), true, ""},
        {"remember off", [](auto& d) { d.setBoolean("resterConnecte", false); }, ServerEndpoint::production(), false, ""},
        {"remember not a boolean", [](auto& d) { d.put("resterConnecte", 0.0); }, ServerEndpoint::production(), true, ""},
        {"last e-mail", [](auto& d) { d.setString("derniereAdresse", "theo@demo.test"); }, ServerEndpoint::production(),
         true, "theo@demo.test"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        defaults = std::make_shared<FakeSettingsStore>();
        c.given(*defaults);
        // The stored address is read before construction to check that a refused one is not
        // overwritten.
        const auto before = defaults->string("relais");
        auto& m = make();
        EXPECT_EQ(m.endpoint(), c.endpoint);
        EXPECT_EQ(m.rememberMe(), c.rememberMe);
        EXPECT_EQ(m.lastEmail(), c.lastEmail);
        // Construction alone leaves the model restoring. It has no account, messages, code,
        // refresh time or token, and its epoch is 0.
        EXPECT_EQ(m.auth(), AuthState::restoring());
        EXPECT_FALSE(m.account() || m.loginError() || m.loginNotice() || m.browserCode() || m.listError() ||
                     m.serviceNotice() || m.lastRefresh());
        EXPECT_FALSE(m.api()->sessionToken());
        EXPECT_EQ(m.api()->endpoint(), c.endpoint);
        EXPECT_TRUE(m.hosts().empty() && m.sessions().empty());
        EXPECT_EQ(m.accountEpoch(), 0);
        // A refused address stays where it was.
        EXPECT_EQ(defaults->string("relais"), before);
    }
    // No case sent a request: reading settings is local.
    settle();
    EXPECT_EQ(http->count(), 0u);
}

// Pinned ids are read from the store when the model is made.
TEST_F(ModelSignIn, PinnedHostsAndKeychainState) {
    const std::string a = "aaaaaaaa-0000-4000-8000-000000000001", b = "bbbbbbbb-0000-4000-8000-000000000002";
    pin(a);
    pin(b);
    EXPECT_EQ(make().pinnedHostIDs(), (std::set<std::string>{a, b}));
    EXPECT_EQ(model->pins().store(), store);
    auto s = services();
    // With a store that throws, the model still builds, with no pins. The availability flag and
    // warnings come from the services as given.
    s.store = std::make_shared<FailingSecretStore>(std::runtime_error("trousseau indisponible"));
    s.keychainAvailable = false;
    s.keychainWarnings = {"Trousseau indisponible"};
    ConsoleModel unavailable(s);
    EXPECT_TRUE(unavailable.pinnedHostIDs().empty());
    EXPECT_FALSE(unavailable.keychainAvailable());
    EXPECT_EQ(unavailable.keychainWarnings(), std::vector<std::string>{"Trousseau indisponible"});
}

// Setting the same value again still writes: two true settings give two writes.
TEST_F(ModelSignIn, RememberMeIsWrittenOnEverySetting) {
    auto& m = make();
    m.setRememberMe(true);
    m.setRememberMe(true);
    EXPECT_EQ(defaults->writes("resterConnecte"), 2);
    m.setRememberMe(false);
    EXPECT_EQ(defaults->boolean("resterConnecte"), false);
    EXPECT_FALSE(m.rememberMe());
}

// The TOTP challenge is part of equality. Even an empty challenge differs from loggedOut, and
// restoring differs from loggedOut too.
TEST_F(ModelSignIn, AuthStateEquality) {
    EXPECT_EQ(AuthState::totp("c"), AuthState::totp("c"));
    EXPECT_NE(AuthState::totp("c"), AuthState::totp("d"));
    EXPECT_NE(AuthState::totp(""), AuthState::loggedOut());
    EXPECT_NE(AuthState::restoring(), AuthState::loggedOut());
}

// With nothing stored the model signs out with neither error nor notice. A second restore sends no
// request either.
TEST_F(ModelSignIn, RestoreWithoutStoredSessionSignsOutWithoutRequest) {
    auto& m = make();
    m.restoreSession();
    settle();
    EXPECT_EQ(m.auth(), AuthState::loggedOut());
    EXPECT_FALSE(m.loginError() || m.loginNotice());
    m.restoreSession();
    settle();
    EXPECT_EQ(http->count(), 0u);
}

// The stored token and address take effect before the account answer, while auth still reads
// restoring. After settle it is authenticated, the host list has been fetched once and auto
// refresh runs.
TEST_F(ModelSignIn, RestoreAcceptedSignsInAndRefreshesAtOnce) {
    storeSession(kToken, "stored@demo.test");
    auto& m = make();
    m.restoreSession();
    EXPECT_EQ(m.lastEmail(), "stored@demo.test");
    EXPECT_EQ(m.api()->sessionToken(), kToken);
    EXPECT_EQ(m.auth(), AuthState::restoring());
    settle();
    EXPECT_EQ(m.auth(), AuthState::authenticated());
    ASSERT_TRUE(m.account());
    EXPECT_EQ(m.account()->tenantName, "Ostrel Démo SA");
    EXPECT_EQ(http->count(kHosts), 1u);
    EXPECT_EQ(cookieOf(http->requests(kMe).at(0)), "aidra_session=" + kToken);
    EXPECT_TRUE(m.autoRefreshRunning());
    // Restoring writes nothing back.
    EXPECT_EQ(defaults->writes("derniereAdresse"), 0);
}

// A 401 is a refusal. It gives a notice, not an error, and deletes the stored session.
TEST_F(ModelSignIn, RestoreRefusedDeletesTheStoredSession) {
    storeSession();
    http->once(kMe, ScriptedHTTPTransport::json(401, {{"error", "unauthenticated"}}));
    auto& m = make();
    m.restoreSession();
    settle();
    EXPECT_EQ(m.auth(), AuthState::loggedOut());
    EXPECT_EQ(m.loginNotice(), tr("Votre session précédente a expiré. Reconnectez-vous."));
    EXPECT_FALSE(m.loginError());
    EXPECT_FALSE(storedSession());
}

// An unreachable service gives an error instead, and the stored session is kept.
TEST_F(ModelSignIn, RestoreFailingForNetworkKeepsTheStoredSession) {
    storeSession();
    http->once(kMe, ScriptedHTTPTransport::unreachable());
    auto& m = make();
    m.restoreSession();
    settle();
    EXPECT_EQ(m.auth(), AuthState::loggedOut());
    EXPECT_EQ(m.loginError(), APIError::unreachable(ServerEndpoint::production().displayName()).message());
    EXPECT_FALSE(m.loginNotice());
    EXPECT_TRUE(storedSession());
}

// The endpoint can still change while restore is pending, and the choice is saved. The late
// account answer is dropped: no account, no list request.
TEST_F(ModelSignIn, RestoreAnsweredAfterAServiceChangeIsDropped) {
    storeSession();
    auto& m = make();
    m.restoreSession();
    const auto dev = ServerEndpoint::localDevelopment();
    m.selectEndpoint(dev);
    EXPECT_EQ(defaults->string("relais"), dev.baseURL());
    settle();
    EXPECT_EQ(m.auth(), AuthState::loggedOut());
    EXPECT_FALSE(m.account());
    EXPECT_EQ(m.endpoint(), dev);
    EXPECT_EQ(m.api()->endpoint(), dev);
    EXPECT_EQ(http->count(kHosts), 0u);
}

// While signed in the endpoint change is ignored. The endpoint, account epoch and saved setting
// all stay as they were.
TEST_F(ModelSignIn, ServiceChoiceOnlyWhileSignedOut) {
    auto& m = make();
    m.restoreSession();
    settle();
    signInWithPassword();
    const auto epoch = m.accountEpoch();
    m.selectEndpoint(ServerEndpoint::uat());
    EXPECT_EQ(m.endpoint(), ServerEndpoint::production());
    EXPECT_EQ(m.accountEpoch(), epoch);
    EXPECT_FALSE(defaults->string("relais"));
}

// startBrowserLogin makes a new client at once. The page is opened with the request id, the user
// code is shown, and each poll sends id and secret without a cookie.
TEST_F(ModelSignIn, BrowserSignInOpensThePageAndSignsIn) {
    startAnswers();
    http->once(kPoll, pending());
    http->once(kPoll, confirmed(kToken, 7200));
    http->on(kMe, ScriptedHTTPTransport::json(200, meJSON("Manon@Demo.test")));
    auto& m = make();
    m.restoreSession();
    settle();
    const auto client = m.api();
    m.startBrowserLogin();
    EXPECT_EQ(m.auth(), AuthState::authenticating());
    EXPECT_NE(m.api(), client);
    settle();
    ASSERT_EQ(browser->opened.size(), 1u);
    EXPECT_EQ(browser->opened[0], ServerEndpoint::production().consoleURL() + "?liaison=" + kRequestID);
    EXPECT_EQ(m.browserCode(), kUserCode);
    EXPECT_EQ(m.auth(), AuthState::awaitingBrowser());
    const auto poll = http->requests(kPoll).at(0);
    EXPECT_EQ(poll.json(), (Json{{"request_id", kRequestID}, {"secret", kSecret}}));
    EXPECT_FALSE(poll.header("Cookie"));

    // The second poll, two seconds later, confirms the sign-in. The address is kept with its case,
    // and the stored session expires 7200 s after lastRefresh.
    advance(std::chrono::seconds(2));
    EXPECT_EQ(http->count(kPoll), 2u);
    EXPECT_EQ(m.auth(), AuthState::authenticated());
    EXPECT_FALSE(m.browserCode());
    EXPECT_FALSE(m.browserLoginRunning());
    EXPECT_EQ(m.lastEmail(), "Manon@Demo.test");
    EXPECT_EQ(defaults->string("derniereAdresse"), "Manon@Demo.test");
    const auto stored = storedSession();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->token, kToken);
    EXPECT_EQ(stored->email, "Manon@Demo.test");
    EXPECT_EQ(stored->expiresAt - *m.lastRefresh(), std::chrono::seconds(7200));
    EXPECT_EQ(http->count(kHosts), 1u);
}

// A lifetime of 0 falls back to 12 hours.
TEST_F(ModelSignIn, BrowserSignInWithoutLifetimeKeepsTwelveHours) {
    startAnswers();
    http->once(kPoll, confirmed(kToken, 0));
    auto& m = make();
    m.restoreSession();
    settle();
    m.startBrowserLogin();
    settle();
    ASSERT_EQ(m.auth(), AuthState::authenticated());
    EXPECT_EQ(storedSession()->expiresAt - *m.lastRefresh(), std::chrono::hours(12));
}

// selectEndpoint ends the restoring state without reading the stored session. A later sign-in with
// remember off then deletes that older session.
TEST_F(ModelSignIn, BrowserSignInWithRememberOffClearsAnOlderStoredSession) {
    storeSession(kToken2, "ancien@demo.test");
    defaults->setBoolean("resterConnecte", false);
    auto& m = make();
    m.selectEndpoint(ServerEndpoint::production());  // signed out without using the stored session
    EXPECT_TRUE(storedSession());
    startAnswers();
    http->once(kPoll, confirmed(kToken, 3600));
    m.startBrowserLogin();
    settle();
    ASSERT_EQ(m.auth(), AuthState::authenticated());
    EXPECT_FALSE(storedSession());
}

// Polls run every 2 s: one at the start and 149 more over 298 s make 150. The next tick, at 300 s,
// ends the wait with the five-minute error instead of polling, and later time adds none.
TEST_F(ModelSignIn, BrowserPollGivesUpAfterOneHundredFiftyPendingAnswers) {
    auto& m = waitInBrowser();
    EXPECT_EQ(http->count(kPoll), 1u);
    advance(std::chrono::seconds(2 * 149));
    EXPECT_EQ(http->count(kPoll), 150u);
    EXPECT_EQ(m.auth(), AuthState::awaitingBrowser());
    EXPECT_FALSE(m.loginError());
    advance(std::chrono::seconds(2));
    EXPECT_EQ(m.auth(), AuthState::loggedOut());
    EXPECT_EQ(m.loginError(), tr("La demande a expiré après cinq minutes. Recommencez la connexion."));
    EXPECT_FALSE(m.browserCode());
    EXPECT_FALSE(m.browserLoginRunning());
    advance(std::chrono::minutes(5));
    EXPECT_EQ(http->count(kPoll), 150u);
}

// The cancel lands after the start is answered but before the first poll is. Its confirmation is
// revoked with kToken2, no account read follows and no change is signalled.
TEST_F(ModelSignIn, ConfirmationAfterCancelIsRevoked) {
    startAnswers();
    http->once(kPoll, confirmed(kToken2));
    auto& m = make();
    m.restoreSession();
    settle();
    m.startBrowserLogin();
    // The queues are stepped by hand. The main queue sends the start, the io queue answers it and
    // the main queue applies it, leaving the first poll sent but unanswered.
    main->runUntilIdle();
    io->runUntilIdle();  // start answered
    main->runUntilIdle();
    ASSERT_EQ(m.auth(), AuthState::awaitingBrowser());
    m.cancelBrowserLogin();  // the first poll is on its way
    EXPECT_EQ(m.auth(), AuthState::loggedOut());
    EXPECT_FALSE(m.browserCode());
    changes = 0;
    settle();
    ASSERT_EQ(http->count(kLogout), 1u);
    EXPECT_EQ(cookieOf(http->requests(kLogout)[0]), "aidra_session=" + kToken2);
    EXPECT_EQ(http->count(kMe), 0u);
    EXPECT_EQ(m.auth(), AuthState::loggedOut());
    EXPECT_FALSE(m.account() || m.loginError());
    EXPECT_EQ(changes, 0);
}

// If the browser cannot be opened the model signs out with an error and sends no poll.
TEST_F(ModelSignIn, BrowserWithoutABrowserMakesNoPoll) {
    startAnswers();
    browser->opens = false;
    auto& m = make();
    m.restoreSession();
    settle();
    m.startBrowserLogin();
    settle();
    EXPECT_EQ(m.auth(), AuthState::loggedOut());
    EXPECT_EQ(m.loginError(), tr("Impossible d’ouvrir le navigateur. Vérifiez le navigateur par défaut puis réessayez."));
    EXPECT_EQ(http->count(kPoll), 0u);
    // Only from the signed-out state.
    signInWithPassword();
    const auto before = http->count();
    m.startBrowserLogin();
    settle();
    EXPECT_EQ(http->count(), before);
}

// A 429 on the start gives the error text for 429.
TEST_F(ModelSignIn, BrowserStartAndPollFailures) {
    auto& m = make();
    m.restoreSession();
    settle();
    http->once(kStart, ScriptedHTTPTransport::json(429, {}));
    m.startBrowserLogin();
    settle();
    EXPECT_EQ(m.auth(), AuthState::loggedOut());
    EXPECT_EQ(m.loginError(), APIError::forResponse(429, "", false).message());

    // The account read fails after the confirmation: the new session is revoked first.
    startAnswers();
    http->once(kPoll, confirmed(kToken));
    http->once(kMe, ScriptedHTTPTransport::json(503, {}));
    m.startBrowserLogin();
    settle();
    EXPECT_EQ(m.auth(), AuthState::loggedOut());
    EXPECT_EQ(m.loginError(), APIError::forResponse(503, "", false).message());
    ASSERT_EQ(http->count(kLogout), 1u);
    EXPECT_EQ(cookieOf(http->requests(kLogout)[0]), "aidra_session=" + kToken);
}

// The start, poll and account read are answered in three rounds of io then main, while the logout
// stays unanswered.
TEST_F(ModelSignIn, FailureAppliedAfterItsRevocationOnlyWhileNothingElseStarted) {
    auto& m = make();
    m.restoreSession();
    settle();
    startAnswers();
    http->once(kPoll, confirmed(kToken));
    http->once(kMe, ScriptedHTTPTransport::json(503, {}));
    m.startBrowserLogin();
    // Answer the start, the poll and the account read, but not yet the revocation.
    for (int i = 0; i < 3; ++i) {
        io->runUntilIdle();
        main->runUntilIdle();
    }
    ASSERT_EQ(http->count(kMe), 1u);
    ASSERT_EQ(http->count(kLogout), 0u);
    // The technician gives up and starts again meanwhile.
    m.cancelBrowserLogin();
    http->on(kPoll, pending());
    m.startBrowserLogin();
    settle();
    EXPECT_EQ(http->count(kLogout), 1u);
    EXPECT_EQ(m.auth(), AuthState::awaitingBrowser());
    EXPECT_FALSE(m.loginError());
    EXPECT_TRUE(m.browserLoginRunning());
}

// A password sign-in during a browser wait stops the poll. With a TOTP challenge pending, 30 s
// bring no further polls.
TEST_F(ModelSignIn, SignInOrCancelledCodeStopsTheBrowserPoll) {
    auto& m = waitInBrowser();
    askForCode();
    m.signIn("manon@demo.test", "motdepasse");
    settle();
    EXPECT_EQ(m.auth(), AuthState::totp("challenge-1"));
    EXPECT_FALSE(m.browserLoginRunning());
    advance(std::chrono::seconds(30));
    EXPECT_EQ(http->count(kPoll), 1u);

    // cancelTOTP also stops a browser wait. The count stays at the wait's single first poll, 2 in
    // all.
    m.cancelTOTP();
    m.startBrowserLogin();
    settle();
    m.cancelTOTP();  // from any state, the wait included
    EXPECT_FALSE(m.browserLoginRunning());
    advance(std::chrono::seconds(30));
    EXPECT_EQ(http->count(kPoll), 2u);

    // A new wait polls on its own: one poll every two seconds.
    m.startBrowserLogin();
    advance(std::chrono::seconds(10));
    EXPECT_EQ(http->count(kPoll), 2u + 6u);
}

TEST_F(ModelSignIn, ANewBrowserWaitReplacesTheOldPoll) {
    auto& m = waitInBrowser();
    // An expiry signs out without touching the browser wait.
    m.expireSession();
    EXPECT_TRUE(m.browserLoginRunning());
    // The new start replaces that poll. After its first poll there are 2, and 10 s add only 5, so
    // one timer remains.
    m.startBrowserLogin();
    settle();
    EXPECT_EQ(http->count(kPoll), 2u);
    advance(std::chrono::seconds(10));
    EXPECT_EQ(http->count(kPoll), 2u + 5u);
}

// A whitespace-only address or an empty password gives the error without a request. The account
// epoch is unchanged.
TEST_F(ModelSignIn, BlankFieldsSendNothing) {
    auto& m = make();
    m.restoreSession();
    settle();
    const auto epoch = m.accountEpoch();
    for (auto [email, password] : {std::pair{" \t\n", "motdepasse"}, std::pair{"manon@demo.test", ""}}) {
        m.signIn(email, password);
        EXPECT_EQ(m.loginError(), tr("Indiquez votre adresse e-mail et votre mot de passe."));
        EXPECT_EQ(m.auth(), AuthState::loggedOut());
    }
    settle();
    EXPECT_EQ(http->count(), 0u);
    EXPECT_EQ(m.accountEpoch(), epoch);

    // The address is trimmed; a password of spaces is sent as it is.
    askForCode();
    m.signIn("  theo@demo.test\n", "   ");
    settle();
    EXPECT_EQ(http->requests(kLogin).at(0).json(), (Json{{"email", "theo@demo.test"}, {"password", "   "}}));
    EXPECT_EQ(m.lastEmail(), "theo@demo.test");
    EXPECT_EQ(defaults->string("derniereAdresse"), "theo@demo.test");
}

// A lifetime of 0 again gives 12 hours. The tenant comes from the account read, not from the login
// answer.
TEST_F(ModelSignIn, PasswordSignInStoresOrClearsTheSession) {
    auto& m = make();
    m.restoreSession();
    settle();
    acceptPassword(kToken, 0);
    m.signIn("manon@demo.test", "motdepasse");
    EXPECT_EQ(m.auth(), AuthState::authenticating());
    settle();
    EXPECT_EQ(m.auth(), AuthState::authenticated());
    EXPECT_EQ(m.account()->tenantName, "Ostrel Démo SA");  // from the account read
    EXPECT_EQ(storedSession()->token, kToken);
    EXPECT_EQ(storedSession()->expiresAt - *m.lastRefresh(), std::chrono::hours(12));

    m.signOut();
    settle();
    // With remember off, a successful password sign-in deletes the session stored just before.
    m.setRememberMe(false);
    storeSession(kToken2);
    acceptPassword();
    m.signIn("manon@demo.test", "motdepasse");
    settle();
    EXPECT_EQ(m.auth(), AuthState::authenticated());
    EXPECT_FALSE(storedSession());
}

// On the password path a failed account read does not sign out. The account from the login answer
// is kept, with no tenant and no error.
TEST_F(ModelSignIn, FailedAccountReadKeepsTheAnswersAccount) {
    auto& m = make();
    m.restoreSession();
    settle();
    acceptPassword();
    http->once(kMe, ScriptedHTTPTransport::json(500, {}));
    m.signIn("manon@demo.test", "motdepasse");
    settle();
    EXPECT_EQ(m.auth(), AuthState::authenticated());
    ASSERT_TRUE(m.account());
    EXPECT_EQ(m.account()->id, kOperatorID);
    EXPECT_FALSE(m.account()->tenantName);
    EXPECT_FALSE(m.loginError());
}

// A 401 on login gives the invalid-credentials message.
TEST_F(ModelSignIn, RefusedPasswordAndRefusedCode) {
    auto& m = make();
    m.restoreSession();
    settle();
    http->once(kLogin, ScriptedHTTPTransport::json(401, {}));
    m.signIn("manon@demo.test", "faux");
    settle();
    EXPECT_EQ(m.auth(), AuthState::loggedOut());
    EXPECT_EQ(m.loginError(), APIError::invalidCredentialsMessage());

    askForCode("c-1");
    m.signIn("totp@demo.test", "motdepasse");
    settle();
    ASSERT_EQ(m.auth(), AuthState::totp("c-1"));
    http->once(kTOTP, ScriptedHTTPTransport::json(401, {}));
    // The code is sent with spaces removed, as "000000". A 401 goes back to the same challenge
    // with the error. Resending with that challenge then succeeds.
    m.submitTOTP("000 000");
    EXPECT_EQ(m.auth(), AuthState::authenticating());
    settle();
    EXPECT_EQ(m.auth(), AuthState::totp("c-1"));
    EXPECT_EQ(m.loginError(), APIError::invalidCredentialsMessage());
    EXPECT_EQ(http->requests(kTOTP).at(0).json(), (Json{{"challenge", "c-1"}, {"code", "000000"}}));

    // The same challenge again, now accepted.
    http->once(kTOTP, ScriptedHTTPTransport::json(200, {{"status", "authenticated"}, {"operator", operatorJSON()}},
                                                  ScriptedHTTPTransport::sessionCookie(kToken)));
    m.submitTOTP("123456");
    settle();
    EXPECT_EQ(m.auth(), AuthState::authenticated());
    EXPECT_FALSE(m.loginError());
    EXPECT_EQ(http->requests(kTOTP).at(1).json()["challenge"], "c-1");
    // Outside the code step nothing is sent.
    m.submitTOTP("123456");
    settle();
    EXPECT_EQ(http->count(kTOTP), 2u);
}

// A cancel while the login is pending means the accepted answer is revoked with its own token. No
// account is read and no address is saved.
TEST_F(ModelSignIn, LateAcceptedAnswerIsRevoked) {
    auto& m = make();
    m.restoreSession();
    settle();
    acceptPassword(kToken2);
    m.signIn("manon@demo.test", "motdepasse");
    m.cancelTOTP();
    EXPECT_EQ(m.auth(), AuthState::loggedOut());
    settle();
    EXPECT_EQ(m.auth(), AuthState::loggedOut());
    EXPECT_FALSE(m.account());
    EXPECT_EQ(m.lastEmail(), "");
    ASSERT_EQ(http->count(kLogout), 1u);
    EXPECT_EQ(cookieOf(http->requests(kLogout)[0]), "aidra_session=" + kToken2);
    EXPECT_EQ(http->count(kMe), 0u);

    // The same for a code accepted after the code step was abandoned.
    askForCode("c-2");
    m.signIn("totp@demo.test", "motdepasse");
    settle();
    http->once(kTOTP, ScriptedHTTPTransport::json(200, {{"status", "authenticated"}},
                                                  ScriptedHTTPTransport::sessionCookie(kToken)));
    m.submitTOTP("123456");
    m.cancelTOTP();
    settle();
    EXPECT_EQ(m.auth(), AuthState::loggedOut());
    ASSERT_EQ(http->count(kLogout), 2u);
    EXPECT_EQ(cookieOf(http->requests(kLogout)[1]), "aidra_session=" + kToken);
}
