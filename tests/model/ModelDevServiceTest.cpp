// The model against the development service through the real libcurl transport:
// its service calls run on a serial queue, its own steps on the test's thread.
#include <gtest/gtest.h>

#include "console/model/ConsoleModel.hpp"
#include "console/service/SessionTokenStore.hpp"
#include "core/dispatch/ManualExecutor.hpp"
#include "core/dispatch/SerialQueue.hpp"
#include "core/secrets/InMemorySecretStore.hpp"
#include "core/session/ServiceStatus.hpp"
#include "devservice/ApiService.hpp"
#include "devservice/DevService.hpp"
#include "support/FakeBrowserOpener.hpp"
#include "support/FakeRegisteredSession.hpp"
#include "support/FakeSettingsStore.hpp"
#include "support/ScriptedCeremonySession.hpp"
#include "support/Waiter.hpp"

// The service's options are written with designated initializers, the rest left at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using namespace aidra;
using namespace aidra::testing;
using devservice::ApiService;

namespace {

// Starts a local development service on loopback with an OS-chosen port and four threads. SetUp
// writes its address to the settings, so a model made afterwards targets it, as the first test
// checks with m.endpoint().
class ModelDevService : public ::testing::Test {
protected:
    // Port 0 means the address is known only once the service has started, so start() comes before
    // baseURL() is read.
    void SetUp() override {
        service.start();
        api = ApiService::of(service);
        endpoint.emplace(ServerEndpoint::parse(service.baseURL()));
        defaults->setString(ConsoleModel::endpointKey, endpoint->baseURL());
    }
    // The model is destroyed first, then io finishes its queue and stops, and main is drained so
    // the completions io posted still run. Protocol violations the service recorded become test
    // failures, and the service stops last so nothing queued meets a closed port.
    void TearDown() override {
        model.reset();
        io.reset();  // runs what is queued, then stops
        main->runUntilIdle();
        for (const auto& v : api->violations()) ADD_FAILURE() << "violation: " << v;
        service.stop();
    }

    // The fixture owns the model, so TearDown can destroy it before io; requests go through real
    // curl, while browser, sessions and ceremonies are fakes.
    ConsoleModel& make() {
        ConsoleModelServices s;
        s.main = main;
        s.io = io;
        s.store = store;
        s.defaults = defaults;
        s.transport = transport;
        s.browser = browser;
        s.makeSession = sessions.factory();
        s.ceremonies = std::make_shared<ScriptedCeremonySessionFactory>();
        model = std::make_unique<ConsoleModel>(std::move(s));
        return *model;
    }
    // Runs main's work until done holds or kWait passes; a timeout returns false, so callers wrap
    // it in ASSERT_TRUE.
    bool runUntil(const std::function<bool()>& done) { return main->runUntil(done, kWait); }

    devservice::DevService service{{.address = "127.0.0.1", .port = 0, .threads = 4}};
    std::shared_ptr<ApiService> api;
    std::optional<ServerEndpoint> endpoint;
    std::shared_ptr<http::HTTPTransport> transport = std::make_shared<http::CurlHTTPTransport>();
    // main runs only when the test drives it, while io has its own thread, so service answers
    // arrive asynchronously and are delivered to the model by runUntil.
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<SerialQueue> io = SerialQueue::make("model.io");
    std::shared_ptr<InMemorySecretStore> store = std::make_shared<InMemorySecretStore>();
    std::shared_ptr<FakeSettingsStore> defaults = std::make_shared<FakeSettingsStore>();
    std::shared_ptr<FakeBrowserOpener> browser = std::make_shared<FakeBrowserOpener>();
    FakeSessionFactory sessions;
    std::unique_ptr<ConsoleModel> model;
};

}  // namespace

// A second client logs in for real to get a token the service knows. It is stored for an hour, and
// restoreSession must authenticate with it and refresh without a new login.
TEST_F(ModelDevService, RestoreRefreshAndSignOut) {
    // A session kept by an earlier run.
    APIClient earlier(*endpoint, transport, std::nullopt, APIClient::consoleUserAgent());
    ASSERT_TRUE(std::holds_alternative<LoginAuthenticated>(earlier.login(ApiService::kManagerEmail, ApiService::kPassword)));
    const std::string token = *earlier.sessionToken();
    SessionTokenStore(store).save({token, std::chrono::system_clock::now() + std::chrono::hours(1), ApiService::kManagerEmail},
                                  *endpoint);
    // The service now reports draining with 600 seconds left, which the notice compared below is
    // built from.
    api->setDraining(600);

    auto& m = make();
    EXPECT_EQ(m.endpoint(), *endpoint);
    m.restoreSession();
    ASSERT_TRUE(runUntil([&] { return m.auth() == AuthState::authenticated() && m.lastRefresh(); }));
    EXPECT_EQ(m.account()->email, ApiService::kManagerEmail);
    EXPECT_EQ(m.account()->tenantName, ApiService::kCompanyName);
    EXPECT_TRUE(m.account()->isManager);
    EXPECT_EQ(m.hosts().size(), api->hosts().size());
    EXPECT_FALSE(m.hosts().empty());
    // Comparing bools with GE requires online (true) hosts to come before offline (false) ones.
    for (std::size_t i = 1; i < m.hosts().size(); ++i) EXPECT_GE(m.hosts()[i - 1].online, m.hosts()[i].online);
    EXPECT_FALSE(m.listError());
    // The notice comes from the availability read that follows the list, so it gets its own wait.
    ASSERT_TRUE(runUntil([&] { return m.serviceNotice().has_value(); }));
    EXPECT_EQ(m.serviceNotice(), ServiceStatus::make(true, 600).maintenanceNotice());

    // Sign-out is local and immediate: state, list and stored token are gone before the service
    // hears of it.
    m.signOut();
    EXPECT_EQ(m.auth(), AuthState::loggedOut());
    EXPECT_TRUE(m.hosts().empty());
    EXPECT_FALSE(SessionTokenStore(store).load(*endpoint, std::chrono::system_clock::now()));
    ASSERT_TRUE(runUntil([&] { return !api->sessionIsOpen(token); }));
    // An empty sync returns once everything queued before it on io has run, so the revocation's
    // completion is already posted to main. An empty loginError then means the revocation was
    // confirmed.
    io->sync([] {});  // the revocation's answer is on its way to the model
    main->runUntilIdle();
    EXPECT_FALSE(m.loginError());
}

TEST_F(ModelDevService, BrowserSignInConfirmedOnTheWebPage) {
    auto& m = make();
    m.restoreSession();
    EXPECT_EQ(m.auth(), AuthState::loggedOut());
    m.startBrowserLogin();
    // Waiting after the first poll's pending answer.
    ASSERT_TRUE(runUntil([&] { return m.auth() == AuthState::awaitingBrowser() && main->pendingTimers() == 1; }));
    ASSERT_EQ(browser->opened.size(), 1u);
    // rfind with position 0 is a starts-with test on the URL opened in the browser.
    EXPECT_EQ(browser->opened[0].rfind(endpoint->baseURL() + "/console/?liaison=", 0), 0u);
    // Approves the code the model holds on the service side, as the web page would, for a
    // different operator than the manager.
    ASSERT_TRUE(api->approveDesktopLogin(*m.browserCode(), ApiService::kTechnicianEmail));
    // The next poll, two seconds later.
    main->advance(ConsoleModel::browserPollInterval);
    ASSERT_TRUE(runUntil([&] { return m.auth() == AuthState::authenticated() && m.lastRefresh(); }));
    EXPECT_EQ(m.account()->email, ApiService::kTechnicianEmail);
    EXPECT_EQ(m.lastEmail(), ApiService::kTechnicianEmail);
    const auto stored = SessionTokenStore(store).load(*endpoint, std::chrono::system_clock::now());
    ASSERT_TRUE(stored);
    // The token kept in the store is the one the model's client now sends, and the service still
    // holds it open.
    EXPECT_EQ(stored->token, m.api()->sessionToken());
    EXPECT_TRUE(api->sessionIsOpen(stored->token));
}
