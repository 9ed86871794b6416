// The main window against the development service through the real libcurl transport:
// the browser sign-in confirmed on the dev route, the password and one-time-code
// sign-in, and a restart that finds the stored session. The model's service calls run on
// a serial queue, its own steps and the windows on the test's thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include <nlohmann/json.hpp>

#include "console/model/ConsoleModel.hpp"
#include "console/service/SessionTokenStore.hpp"
#include "core/dispatch/ManualExecutor.hpp"
#include "core/dispatch/SerialQueue.hpp"
#include "core/http/HTTPTransport.hpp"
#include "core/l10n/AidraLocalization.hpp"
#include "core/secrets/InMemorySecretStore.hpp"
#include "devservice/ApiService.hpp"
#include "devservice/DevService.hpp"
#include "support/FakeBrowserOpener.hpp"
#include "support/FakeRegisteredSession.hpp"
#include "support/FakeSettingsStore.hpp"
#include "support/ScriptedCeremonySession.hpp"
#include "support/Waiter.hpp"
#include "ui/app/ConsoleCommands.hpp"
#include "ui/app/MainWindow.hpp"
#include "ui/app/SignedInPlaceholder.hpp"
#include "ui/signin/LoginView.hpp"

// The service's options are written with designated initializers, the rest left at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace aidra::ui {
namespace {

using devservice::ApiService;
using Screen = MainWindow::Screen;

class DevServiceSignIn : public ::testing::Test {
protected:
    void SetUp() override {
        service.start();
        api = ApiService::of(service);
        defaults->setString(ConsoleModel::endpointKey, service.baseURL());
    }
    void TearDown() override {
        closeWindow();
        io.reset();  // runs what is queued, then stops
        main->runUntilIdle();
        for (const auto& v : api->violations()) ADD_FAILURE() << "violation: " << v;
        service.stop();
    }

    // A console start: a new model on the same keychain and defaults, its window shown.
    MainWindow& start() {
        closeWindow();
        if (!io) io = SerialQueue::make("ui_app.io");
        ConsoleModelServices s;
        s.main = main;
        s.io = io;
        s.store = store;
        s.defaults = defaults;
        s.transport = transport;
        s.browser = browser;
        s.makeSession = sessions.factory();
        s.ceremonies = std::make_shared<aidra::testing::ScriptedCeremonySessionFactory>();
        model = std::make_shared<ConsoleModel>(std::move(s));
        commands = std::make_unique<ConsoleCommands>(model, browser);
        window = std::make_unique<MainWindow>(model, *commands, *defaults);
        window->show();
        return *window;
    }
    void closeWindow() {
        window.reset();
        commands.reset();
        if (model) model->stopAutoRefresh();
        model.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Runs the model's steps as its answers arrive, and its timers when nothing else
    // comes, until `done` holds.
    bool waitFor(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + aidra::testing::kWait;
        while (std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents();
            if (done()) return true;
            if (!main->runUntil(done, std::chrono::milliseconds(25))) {
                if (const auto next = main->nextDeadline()) main->advanceTo(*next);
            }
        }
        QCoreApplication::processEvents();
        return done();
    }
    bool signedInPageShows(const std::string& email) {
        window->flushRender();
        auto* page = qobject_cast<SignedInPlaceholder*>(window->currentPage());
        return window->screen() == Screen::hosts && page &&
               page->accountLabel()->text().toStdString() == tr("Connecté : {0}", {email});
    }
    // The web page's confirmation, through the dev route, over HTTP.
    int approve(const std::string& userCode, const std::string& email) {
        http::HTTPRequest request;
        request.method = "POST";
        request.url = service.baseURL() + "/dev/desktop-login/approve";
        request.headers = {{"Content-Type", "application/json"}};
        request.body = nlohmann::json{{"user_code", userCode}, {"email", email}}.dump();
        return transport->send(request).status;
    }

    devservice::DevService service{{.address = "127.0.0.1", .port = 0, .threads = 4}};
    std::shared_ptr<ApiService> api;
    std::shared_ptr<http::HTTPTransport> transport = std::make_shared<http::CurlHTTPTransport>();
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<SerialQueue> io;
    std::shared_ptr<InMemorySecretStore> store = std::make_shared<InMemorySecretStore>();
    std::shared_ptr<aidra::testing::FakeSettingsStore> defaults = std::make_shared<aidra::testing::FakeSettingsStore>();
    std::shared_ptr<aidra::testing::FakeBrowserOpener> browser = std::make_shared<aidra::testing::FakeBrowserOpener>();
    aidra::testing::FakeSessionFactory sessions;
    std::shared_ptr<ConsoleModel> model;
    std::unique_ptr<ConsoleCommands> commands;
    std::unique_ptr<MainWindow> window;
};

TEST_F(DevServiceSignIn, BrowserSignInApprovedOnTheDevRouteReachesTheSignedInPage) {
    auto& w = start();
    ASSERT_TRUE(waitFor([&] { return w.screen() == Screen::signIn; }));
    w.loginView()->signInButton()->click();
    ASSERT_TRUE(waitFor([&] { return w.loginView() && w.loginView()->codePanel()->isVisibleTo(w.loginView()); }));
    const std::string code = w.loginView()->codeLabel()->text().toStdString();
    ASSERT_EQ(code.size(), 8u);
    ASSERT_EQ(browser->opened.size(), 1u);
    EXPECT_EQ(browser->opened[0].rfind(service.baseURL() + "/console/?liaison=", 0), 0u);
    // The page opened there lets a person confirm the code for a seeded account.
    http::HTTPRequest get;
    get.url = browser->opened[0];
    const auto page = transport->send(get);
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(page.body.find("/dev/desktop-login/approve"), std::string::npos);
    EXPECT_NE(page.body.find(ApiService::kTechnicianEmail), std::string::npos);

    EXPECT_EQ(approve(code, ApiService::kManagerEmail), 204);
    ASSERT_TRUE(waitFor([&] { return signedInPageShows(ApiService::kManagerEmail); }));
    EXPECT_TRUE(SessionTokenStore(store).load(model->endpoint(), std::chrono::system_clock::now()));
}

TEST_F(DevServiceSignIn, PasswordAndOneTimeCodeSignIn) {
    auto& w = start();
    ASSERT_TRUE(waitFor([&] { return w.screen() == Screen::signIn; }));
    model->signIn(ApiService::kTOTPEmail, ApiService::kPassword);
    ASSERT_TRUE(waitFor([&] { return model->auth().is(AuthState::Case::totp); }));
    EXPECT_EQ(w.screen(), Screen::signIn);
    model->submitTOTP("000000");  // refused: the code step again, with its message
    ASSERT_TRUE(waitFor([&] { return model->auth().is(AuthState::Case::totp) && model->loginError(); }));
    model->submitTOTP(ApiService::kTOTPCode);
    ASSERT_TRUE(waitFor([&] { return signedInPageShows(ApiService::kTOTPEmail); }));

    model->signOut();
    ASSERT_TRUE(waitFor([&] { return w.screen() == Screen::signIn; }));
    model->signIn(ApiService::kTechnicianEmail, ApiService::kPassword);
    ASSERT_TRUE(waitFor([&] { return signedInPageShows(ApiService::kTechnicianEmail); }));
}

TEST_F(DevServiceSignIn, RestartRestoresTheStoredSession) {
    start();
    model->restoreSession();
    model->signIn(ApiService::kManagerEmail, ApiService::kPassword);
    ASSERT_TRUE(waitFor([&] { return signedInPageShows(ApiService::kManagerEmail); }));

    // The next start: restoring first, then straight to the signed-in page.
    auto& w = start();
    EXPECT_EQ(w.screen(), Screen::restoring);
    ASSERT_TRUE(waitFor([&] { return signedInPageShows(ApiService::kManagerEmail); }));
    EXPECT_FALSE(model->loginError());
}

}  // namespace
}  // namespace aidra::ui
