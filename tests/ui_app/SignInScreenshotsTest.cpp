// Screenshots of the main window in each sign-in state, in the process language, for
// people to look at: <build>/tests/ui_app/artefacts/<language>/main-*.png. The test
// program runs them in French; ctest runs them again in German and English. The window
// opens at its smallest size (-smallest); each state is also shown at 1280 by 800, and
// every picture is checked for text that does not show whole.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "ConsoleFixture.hpp"
#include "support/QtTestApplication.hpp"
#include "ui/app/ConsoleCommands.hpp"
#include "ui/app/MainWindow.hpp"
#include "ui/signin/LoginView.hpp"

namespace aidra::ui {
namespace {

using aidra::testing::ScriptedHTTPTransport;

class SignInScreenshots : public aidra::testing::ConsoleFixture {
protected:
    static constexpr QSize kWide{1280, 800};

    MainWindow& show() {
        if (!model) makeModel();
        commands = std::make_unique<ConsoleCommands>(model, browser);
        window = std::make_unique<MainWindow>(model, *commands, *defaults);
        window->show();
        settle();
        return *window;
    }
    LoginView& login() {
        EXPECT_TRUE(window->loginView());
        return *window->loginView();
    }
    void shoot(const QString& name) {
        settle();
        window->flushRender();
        if (window->loginView()) window->loginView()->flushRender();
        QCoreApplication::processEvents();  // the layouts the render asked for
        aidra::testing::saveCheckedAtBothSizes(*window, kWide, "main-" + name);
        window->resize(0, 0);
        QCoreApplication::processEvents();
        EXPECT_GE(window->width(), 860);
        EXPECT_GE(window->height(), 540);
    }

    // "Se connecter sur le site" that ends on an error, back on the sign-in panel.
    void shootFailedStart(const QString& name) {
        show();
        login().signInButton()->click();
        settle();
        ASSERT_EQ(model->auth(), AuthState::loggedOut());
        ASSERT_TRUE(model->loginError());
        shoot(name);
    }

    std::unique_ptr<ConsoleCommands> commands;
    std::unique_ptr<MainWindow> window;
};

TEST_F(SignInScreenshots, Restoring) {
    storeSession();
    makeModel();
    commands = std::make_unique<ConsoleCommands>(model, browser);
    window = std::make_unique<MainWindow>(model, *commands, *defaults);
    window->show();
    QCoreApplication::processEvents();  // the account request is not answered
    ASSERT_EQ(window->screen(), MainWindow::Screen::restoring);
    aidra::testing::saveCheckedAtBothSizes(*window, kWide, QStringLiteral("main-restoring"));
}

TEST_F(SignInScreenshots, SignedOut) {
    show();
    shoot("signin-signed-out");
}

TEST_F(SignInScreenshots, Busy) {
    show();
    login().signInButton()->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(model->auth(), AuthState::authenticating());
    window->loginView()->flushRender();
    QCoreApplication::processEvents();
    aidra::testing::saveCheckedAtBothSizes(*window, kWide, QStringLiteral("main-signin-busy"));
}

TEST_F(SignInScreenshots, PairingCode) {
    show();
    login().signInButton()->click();
    settle();
    ASSERT_EQ(model->auth(), AuthState::awaitingBrowser());
    shoot("signin-code");
}

// No browser could be started (no xdg-open, no browser of its own): the sign-in panel again, with why.
TEST_F(SignInScreenshots, BrowserFailed) {
    browser->opens = false;
    shootFailedStart("signin-browser-failed");
}

TEST_F(SignInScreenshots, ServiceUnreachable) {
    http->once(kStart, ScriptedHTTPTransport::unreachable());
    shootFailedStart("signin-service-unreachable");
}

TEST_F(SignInScreenshots, ErrorAndNotice) {
    storeSession();
    http->once(kMe, ScriptedHTTPTransport::json(401, {{"error", "unauthenticated"}}));
    show();
    model->signIn("", "");
    shoot("signin-error-notice");
}

TEST_F(SignInScreenshots, RejectedAddress) {
    show();
    auto& v = login();
    v.setShowServer(true);
    v.choiceButton(LoginView::ServerChoice::custom)->click();
    QTest::keyClicks(v.addressField(), QStringLiteral("ftp://relais.example"));
    v.applyServerChoice();
    ASSERT_TRUE(v.serverError());
    shoot("signin-service-rejected");
}

TEST_F(SignInScreenshots, LocalDevelopmentService) {
    defaults->setString(ConsoleModel::endpointKey, "http://127.0.0.1:8787");
    show();
    login().setShowServer(true);
    shoot("signin-local-development");
}

TEST_F(SignInScreenshots, KeychainUnavailable) {
    keychainUnavailable();
    show();
    shoot("signin-keychain-unavailable");
}

TEST_F(SignInScreenshots, SignedIn) {
    show();
    signIn();
    shoot("signed-in");
}

}  // namespace
}  // namespace aidra::ui
