// The running console's wiring: session windows keyed by session, quitting through the
// delegate from the menu and from the last window, and the main window's appearance
// handing the model to the delegate.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include "ConsoleFixture.hpp"
#include "core/l10n/AidraLocalization.hpp"
#include "ui/app/AppShell.hpp"
#include "ui/app/ConsoleCommands.hpp"
#include "ui/app/MainWindow.hpp"
#include "ui/app/SessionWindowManager.hpp"

namespace aidra::ui {
namespace {

class AppShellTest : public aidra::testing::ConsoleFixture {
protected:
    AppShellTest() { QApplication::setQuitOnLastWindowClosed(false); }
    ~AppShellTest() override {
        shell.reset();
        QApplication::setQuitOnLastWindowClosed(true);
    }

    AppShell& make() {
        AppShell::Environment e;
        e.makeModel = [this] { return makeModel(); };
        e.browser = browser;
        e.defaults = defaults.get();
        e.delegate.main = main;
        e.delegate.terminate = [this] { ++terminations; };
        shell = std::make_unique<AppShell>(std::move(e));
        shell->show();
        settle();
        return *shell;
    }
    std::string openSession() {
        return model->makeSession(SessionKind::code(), "Séance par code", [](std::string, GrantAnswer) {});
    }
    bool hasAction(QMainWindow* w, QAction* action) const {
        for (QAction* top : w->menuBar()->actions())
            if (top->menu() && top->menu()->actions().contains(action)) return true;
        return false;
    }

    std::unique_ptr<AppShell> shell;
    int terminations = 0;
};

TEST_F(AppShellTest, OneWindowPerSessionRaisedNeverDoubled) {
    auto& s = make();
    const std::string a = openSession();
    const std::string b = openSession();
    QMainWindow* first = s.sessionWindows().open(a);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), QSize(1280, 820));
    EXPECT_EQ(first->windowTitle().toStdString(), tr("Séance"));
    EXPECT_TRUE(hasAction(first, s.commands().refreshAction()));
    EXPECT_TRUE(hasAction(first, s.commands().mainWindowAction()));
    first->hide();
    EXPECT_EQ(s.sessionWindows().open(a), first);  // raised again, not doubled
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(s.sessionWindows().count(), 1u);
    QMainWindow* second = s.sessionWindows().open(b);
    EXPECT_NE(second, first);
    EXPECT_EQ(s.sessionWindows().count(), 2u);

    // Closing a session window closes its session and forgets the window.
    first->close();
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(s.sessionWindows().window(a), nullptr);
    EXPECT_EQ(s.sessionWindows().count(), 1u);
    EXPECT_FALSE(model->sessions().contains(a));
    EXPECT_EQ(sessionFactory.made[0]->stops, 1);
    EXPECT_EQ(sessionFactory.made[1]->stops, 0);
    EXPECT_EQ(terminations, 0);
}

TEST_F(AppShellTest, QuitWithOneRunningSessionClosesItThenExits300msLater) {
    auto& s = make();
    const std::string id = openSession();
    s.sessionWindows().open(id);
    s.commands().quitAction()->trigger();
    EXPECT_EQ(sessionFactory.made[0]->stops, 1);
    EXPECT_EQ(terminations, 0);
    advance(std::chrono::milliseconds(299));
    EXPECT_EQ(terminations, 0);
    advance(std::chrono::milliseconds(1));
    EXPECT_EQ(terminations, 1);
}

TEST_F(AppShellTest, QuitWithNoSessionExitsAtOnce) {
    auto& s = make();
    s.commands().quitAction()->trigger();
    EXPECT_EQ(terminations, 1);
}

TEST_F(AppShellTest, TheMainWindowAppearingHandsTheModelToTheDelegate) {
    auto& s = make();
    // With a model attached, quitting with a session takes the delayed path.
    openSession();
    EXPECT_EQ(s.delegate().applicationShouldTerminate(), ConsoleAppDelegate::TerminateReply::terminateLater);
}

TEST_F(AppShellTest, ClosingTheLastWindowQuitsTheSameWay) {
    auto& s = make();
    const std::string id = openSession();
    QMainWindow* session = s.sessionWindows().open(id);
    settle();
    // The application tells of its last window from its event loop only.
    QTimer::singleShot(0, [&] {
        s.mainWindow().close();
        settle();
        EXPECT_EQ(terminations, 0);  // a session window is still open
        EXPECT_FALSE(s.delegate().terminationPending());

        // The main window comes back from a session window's menu.
        s.commands().mainWindowAction()->trigger();
        EXPECT_TRUE(s.mainWindow().isVisible());
        s.mainWindow().close();
        session->close();  // closes its session: the registry is empty again
        QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    });
    QApplication::exec();
    settle();
    EXPECT_TRUE(s.delegate().terminationPending());
    EXPECT_EQ(terminations, 1);
}

}  // namespace
}  // namespace aidra::ui
