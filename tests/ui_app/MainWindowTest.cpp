// The main window: its first screen, the screens that follow the sign-in state, its
// size and title, and the menu commands' enabling, shortcut and link.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>

#include "ConsoleFixture.hpp"
#include "core/l10n/AidraLanguage.hpp"
#include "core/l10n/AidraLocalization.hpp"
#include "ui/app/ConsoleCommands.hpp"
#include "ui/app/MainWindow.hpp"
#include "ui/app/SignedInPlaceholder.hpp"
#include "ui/language/LanguagePreferenceMenu.hpp"
#include "ui/signin/LoginView.hpp"

namespace aidra::ui {
namespace {

using Screen = MainWindow::Screen;
using aidra::testing::ScriptedHTTPTransport;

// make() builds the commands and the window without showing them; showWindow() also shows the
// window and waits until it is active, so shortcuts reach it.
class MainWindowTest : public aidra::testing::ConsoleFixture {
protected:
    MainWindow& make() {
        if (!model) makeModel();
        // The window takes the commands by reference; the window field is declared after commands,
        // so it is destroyed first.
        commands = std::make_unique<ConsoleCommands>(model, browser);
        window = std::make_unique<MainWindow>(model, *commands, *defaults);
        return *window;
    }
    MainWindow& showWindow() {
        make();
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return *window;
    }
    // Every action of the window's menus, by object name.
    std::vector<QAction*> menuActions() const {
        // Separators are skipped, so only real commands appear in the list.
        std::vector<QAction*> out;
        for (QAction* top : window->menuBar()->actions())
            if (top->menu())
                for (QAction* a : top->menu()->actions())
                    if (!a->isSeparator()) out.push_back(a);
        return out;
    }
    // Drives the model to `auth` through its own operations.
    void reach(const AuthState::Case wanted) {
        using C = AuthState::Case;
        switch (wanted) {
            // A new model starts in restoring, so nothing is needed for that case.
            case C::restoring: break;
            case C::loggedOut: model->restoreSession(); break;
            case C::authenticating:
                model->restoreSession();
                // No settle: the start request waits on io, so the model stays in authenticating.
                model->startBrowserLogin();
                break;
            case C::awaitingBrowser:
                model->restoreSession();
                model->startBrowserLogin();
                settle();
                break;
            case C::totp:
                model->restoreSession();
                // The scripted password answer asks for a one-time code.
                askForCode();
                model->signIn("totp@demo.test", "motdepasse");
                settle();
                break;
            case C::authenticated:
                model->restoreSession();
                signIn();
                break;
        }
        // The window's rendering runs on the event loop, so it is turned before the check.
        QCoreApplication::processEvents();
        ASSERT_EQ(model->auth().kind(), wanted);
    }

    std::unique_ptr<ConsoleCommands> commands;
    std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowTest, FirstScreenIsRestoringEvenWithNothingStored) {
    auto& w = make();
    EXPECT_EQ(w.windowTitle(), "Ostrel Aidra Console");
    EXPECT_EQ(w.screen(), Screen::restoring);
    EXPECT_EQ(w.currentPage()->objectName(), "restoringView");
    auto* text = w.currentPage()->findChild<QLabel*>("restoringText");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text().toStdString(), tr("Reprise de la session…"));

    // Showing starts the restore, which finds nothing in the keychain and signs out straight away.
    w.show();  // the restore reads the keychain: nothing there
    EXPECT_EQ(model->auth(), AuthState::loggedOut());
    // The screen follows the model one event-loop turn later.
    EXPECT_EQ(w.screen(), Screen::restoring);  // still, until the next turn renders
    QCoreApplication::processEvents();
    EXPECT_EQ(w.screen(), Screen::signIn);
    EXPECT_TRUE(w.loginView());
    // An empty keychain sends no request.
    EXPECT_EQ(http->count(), 0u);
}

TEST_F(MainWindowTest, StoredSessionKeepsRestoringUntilTheAccountAnswersThenShowsTheHosts) {
    storeSession();
    auto& w = make();
    w.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.screen(), Screen::restoring);  // the account request has not answered
    settle();
    EXPECT_EQ(w.screen(), Screen::hosts);
    auto* page = qobject_cast<SignedInPlaceholder*>(w.currentPage());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->accountLabel()->text().toStdString(), tr("Connecté : {0}", {"manon@demo.test"}));
    EXPECT_EQ(page->companyLabel()->text(), "Ostrel Démo SA");
    EXPECT_EQ(page->accountLabel()->textFormat(), Qt::PlainText);
    // Showing again does not restore again.
    w.hide();
    w.show();
    settle();
    EXPECT_EQ(http->count(kMe), 1u);
}

TEST_F(MainWindowTest, SizeTitleLocaleAndLanguageMenu) {
    auto& w = showWindow();
    EXPECT_EQ(w.minimumSize(), QSize(860, 540));
    // Resizing below the minimum is held at the minimum.
    w.resize(400, 300);
    QCoreApplication::processEvents();
    EXPECT_GE(w.width(), 860);
    EXPECT_GE(w.height(), 540);
    // Dates and numbers inside follow the interface language, whatever the system's.
    EXPECT_EQ(w.locale().name().toStdString(), AidraLanguage::current().localeIdentifier());
    ASSERT_TRUE(w.languageMenu());
    EXPECT_TRUE(qobject_cast<QToolBar*>(w.languageMenu()->parentWidget()));
}

TEST_F(MainWindowTest, ScreensFollowTheSignInStateAndStartAfresh) {
    auto& w = showWindow();
    settle();
    LoginView* first = w.loginView();
    ASSERT_TRUE(first);
    // Changed here so that, after signing out, the check below can tell a new form from this one.
    first->setShowServer(true);

    askForCode();
    model->signIn("totp@demo.test", "motdepasse");
    settle();
    ASSERT_TRUE(model->auth().is(AuthState::Case::totp));
    EXPECT_EQ(w.screen(), Screen::signIn);
    EXPECT_EQ(w.loginView(), first);  // the same view within the sign-in states

    // The password is now accepted without a code, and cancelling the code step returns to signed
    // out so the sign-in can start again.
    acceptPassword();
    model->cancelTOTP();
    model->signIn("manon@demo.test", "motdepasse");
    settle();
    EXPECT_EQ(w.screen(), Screen::hosts);
    EXPECT_EQ(w.loginView(), nullptr);

    model->signOut();
    settle();
    EXPECT_EQ(w.screen(), Screen::signIn);
    ASSERT_TRUE(w.loginView());
    // The server section is hidden again, so the window built a new view instead of reusing the
    // one changed above.
    EXPECT_FALSE(w.loginView()->showServer());  // a fresh form
}

TEST_F(MainWindowTest, HostsPageSlotTakesAnotherView) {
    auto& w = showWindow();
    settle();
    QWidget* made = nullptr;
    w.setHostsPageFactory([&](QWidget* parent) {
        made = new QLabel(QStringLiteral("hosts"), parent);
        return made;
    });
    signIn();
    ASSERT_TRUE(made);
    EXPECT_EQ(w.currentPage(), made);
    // Replacing it while shown takes effect at once.
    QWidget* second = nullptr;
    w.setHostsPageFactory([&](QWidget* parent) { return second = new QLabel(QStringLiteral("hosts 2"), parent); });
    EXPECT_EQ(w.currentPage(), second);
}

TEST_F(MainWindowTest, MenuEnablingTableForEverySignInState) {
    using C = AuthState::Case;
    // Each state gets a fresh model, commands and window, so no state carries over from the one
    // before.
    for (const C state : {C::restoring, C::loggedOut, C::authenticating, C::awaitingBrowser, C::totp, C::authenticated}) {
        SCOPED_TRACE(std::string(AuthState::name(state)));
        model.reset();
        makeModel();
        make();
        reach(state);
        // The actions are enabled from the model's state when the commands render, which
        // flushRender forces.
        commands->flushRender();
        const bool signedIn = state == C::authenticated;
        EXPECT_EQ(commands->refreshAction()->isEnabled(), signedIn);
        EXPECT_EQ(commands->signOutAction()->isEnabled(), signedIn);
        EXPECT_TRUE(commands->webConsoleAction()->isEnabled());
        EXPECT_TRUE(commands->helpAction()->isEnabled());
        EXPECT_TRUE(commands->quitAction()->isEnabled());
        EXPECT_FALSE(commands->checkForUpdatesAction()->isEnabled());  // no updater in this run
        // The window and the commands go before the browser sign-in is cancelled; settle then runs
        // the cancel's work before the next round.
        window.reset();
        commands.reset();
        model->cancelBrowserLogin();
        settle();
    }
}

TEST_F(MainWindowTest, MenusHoldTheOrderedItemsWithOneCtrlR) {
    auto& w = showWindow();
    std::vector<QString> names;
    int ctrlR = 0;
    for (QAction* a : menuActions()) {
        names.push_back(a->objectName());
        // Every menu action bound to Ctrl+R is counted; only refresh should have it.
        if (a->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_R)) ++ctrlR;
    }
    EXPECT_EQ(names, (std::vector<QString>{"quit", "refreshHosts", "openWebConsole", "checkForUpdates", "signOut",
                                           "showMainWindow", "consoleGuide"}));
    EXPECT_EQ(ctrlR, 1);
    auto* hostsMenu = w.menuBar()->findChild<QMenu*>("hostsMenu");
    ASSERT_TRUE(hostsMenu);
    EXPECT_EQ(hostsMenu->title().toStdString(), tr("Postes"));
    EXPECT_EQ(commands->refreshAction()->text().toStdString(), tr("Actualiser la liste"));
    EXPECT_EQ(commands->quitAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
}

TEST_F(MainWindowTest, CtrlRRefreshesOnlyWhenSignedInAndOncePerPress) {
    auto& w = showWindow();
    settle();
    // While signed out the refresh action is disabled, so Ctrl+R sends no hosts request.
    QTest::keyClick(&w, Qt::Key_R, Qt::ControlModifier);
    settle();
    EXPECT_EQ(http->count(kHosts), 0u);

    signIn();
    commands->flushRender();
    const auto before = http->count(kHosts);
    // A second menu offering the same action (the host list's) keeps one shortcut.
    QMenu actions(QStringLiteral("Actions"));
    actions.addAction(commands->refreshAction());
    w.menuBar()->addMenu(&actions);
    QTest::keyClick(&w, Qt::Key_R, Qt::ControlModifier);
    settle();
    EXPECT_EQ(http->count(kHosts), before + 1);
}

TEST_F(MainWindowTest, HelpLinkFollowsTheChosenServiceAndOtherItemsAct) {
    showWindow();
    settle();
    // The help address is built from the chosen service's base address and changes with it.
    EXPECT_EQ(commands->helpAddress(), ServerEndpoint::production().baseURL() + "/aide/console");
    model->selectEndpoint(ServerEndpoint::uat());
    EXPECT_EQ(commands->helpAddress(), ServerEndpoint::uat().baseURL() + "/aide/console");
    commands->helpAction()->trigger();
    ASSERT_EQ(browser->opened.size(), 1u);
    EXPECT_EQ(browser->opened.back(), ServerEndpoint::uat().baseURL() + "/aide/console");
    commands->webConsoleAction()->trigger();
    EXPECT_EQ(browser->opened.back(), ServerEndpoint::uat().consoleURL());

    int checks = 0;
    // Giving the model an update check enables the action once the commands render.
    model->setCheckForUpdates([&] { ++checks; });
    commands->flushRender();
    EXPECT_TRUE(commands->checkForUpdatesAction()->isEnabled());
    commands->checkForUpdatesAction()->trigger();
    EXPECT_EQ(checks, 1);

    int quits = 0;
    QObject::connect(commands.get(), &ConsoleCommands::quitRequested, [&] { ++quits; });
    // Ctrl+Q emits quitRequested once.
    QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 1);
}

TEST_F(MainWindowTest, SignOutFromTheMenu) {
    showWindow();
    settle();
    signIn();
    commands->flushRender();
    // Sign out is enabled only after the render that follows signing in.
    commands->signOutAction()->trigger();
    settle();
    EXPECT_EQ(model->auth(), AuthState::loggedOut());
    EXPECT_EQ(window->screen(), Screen::signIn);
    EXPECT_EQ(http->count(kLogout), 1u);
}

}  // namespace
}  // namespace aidra::ui
