// Screenshots of the main window in each sign-in state, in the process language, for
// people to look at: <build>/tests/ui_app/artefacts/<language>/main-*.png. The test
// program runs them in French; ctest runs them again in German and English.
#include <gtest/gtest.h>

#include <QFile>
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
    MainWindow& show() {
        if (!model) makeModel();
        commands = std::make_unique<ConsoleCommands>(model, browser);
        window = std::make_unique<MainWindow>(model, *commands, *defaults);
        window->resize(900, 680);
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
        const QImage image = window->grab().toImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_GE(image.width(), 860);
        EXPECT_GE(image.height(), 540);
        const QString file = aidra::testing::artefactDirectory() + "/main-" + name + ".png";
        ASSERT_TRUE(image.save(file, "PNG")) << file.toStdString();
        EXPECT_TRUE(QFile::exists(file));
    }

    std::unique_ptr<ConsoleCommands> commands;
    std::unique_ptr<MainWindow> window;
};

TEST_F(SignInScreenshots, Restoring) {
    storeSession();
    makeModel();
    commands = std::make_unique<ConsoleCommands>(model, browser);
    window = std::make_unique<MainWindow>(model, *commands, *defaults);
    window->resize(900, 680);
    window->show();
    QCoreApplication::processEvents();  // the account request is not answered
    ASSERT_EQ(window->screen(), MainWindow::Screen::restoring);
    const QImage image = window->grab().toImage();
    ASSERT_TRUE(image.save(aidra::testing::artefactDirectory() + "/main-restoring.png", "PNG"));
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
    const QImage image = window->grab().toImage();
    ASSERT_TRUE(image.save(aidra::testing::artefactDirectory() + "/main-signin-busy.png", "PNG"));
}

TEST_F(SignInScreenshots, PairingCode) {
    show();
    login().signInButton()->click();
    settle();
    ASSERT_EQ(model->auth(), AuthState::awaitingBrowser());
    shoot("signin-code");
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
