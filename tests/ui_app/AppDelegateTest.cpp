// The application delegate: quitting with sessions open, the update action's wiring, and
// the relaunch that waits for running sessions, all on virtual time.
#include <gtest/gtest.h>

#include "ConsoleFixture.hpp"
#include "ui/app/ConsoleAppDelegate.hpp"

namespace aidra::ui {
namespace {

// Accepted as a feed, whereas the same path over http is rejected in
// InvalidSettingsNeverStartTheUpdater.
constexpr const char* kValidFeed = "https://aidra.ostrel.ch/updates/console/appcast.xml";
const char* const kValidKey = "BwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwc=";

// Counts calls so a test can tell whether the delegate started the updater and whether the update
// action reached it.
class CountingUpdater final : public Updater {
public:
    void start() override { ++starts; }
    void checkForUpdates() override { ++checks; }
    int starts = 0;
    int checks = 0;
};

class AppDelegateTest : public aidra::testing::ConsoleFixture {
protected:
    ConsoleAppDelegate& makeDelegate(UpdateSettings settings = {}) {
        ConsoleAppDelegate::Environment e;
        e.main = main;
        e.settings = std::move(settings);
        // updater points at the latest updater, which the delegate owns, so the pointer must not
        // be used after delegate is replaced or reset. updatersMade counts every creation.
        e.makeUpdater = [this](const UpdateSettings&, UpdaterDelegate&) {
            ++updatersMade;
            auto u = std::make_unique<CountingUpdater>();
            updater = u.get();
            return u;
        };
        // Counts termination requests instead of quitting the process.
        e.terminate = [this] { ++terminations; };
        // Replacing the delegate destroys the previous one together with its updater.
        delegate = std::make_unique<ConsoleAppDelegate>(std::move(e));
        return *delegate;
    }
    // One registered session, running.
    std::shared_ptr<aidra::testing::FakeRegisteredSession> openSession() {
        // The grant callback is a no-op. The fake behind the new session is the last one
        // sessionFactory made.
        model->makeSession(SessionKind::code(), "Séance par code",
                           [](std::string, GrantAnswer) {});
        return sessionFactory.made.back();
    }

    std::unique_ptr<ConsoleAppDelegate> delegate;
    CountingUpdater* updater = nullptr;
    int updatersMade = 0;
    int terminations = 0;
};

TEST_F(AppDelegateTest, QuitWithoutSessionsTerminatesAtOnce) {
    makeModel();
    auto& d = makeDelegate();
    // Before the main window appeared there is no model to ask.
    EXPECT_EQ(d.applicationShouldTerminate(), ConsoleAppDelegate::TerminateReply::terminateNow);
    d.attach(model);
    // With no session, the reply is terminateNow whether a model is attached or not.
    // requestTermination then terminates synchronously and arms no timer.
    EXPECT_EQ(d.applicationShouldTerminate(), ConsoleAppDelegate::TerminateReply::terminateNow);
    d.requestTermination();
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(main->pendingTimers(), 0u);
}

TEST_F(AppDelegateTest, QuitWithOneRunningSessionClosesItAndTerminatesAbout300msLater) {
    makeModel();
    auto& d = makeDelegate();
    d.attach(model);
    auto session = openSession();
    ASSERT_EQ(session->starts, 1);

    // With one running session, Quit stops it once and terminates exactly terminationDelay later.
    // A repeated Quit adds neither a second stop nor a second termination.
    d.requestTermination();
    EXPECT_EQ(session->stops, 1);  // told to stop at once
    EXPECT_EQ(terminations, 0);    // not at once
    EXPECT_TRUE(d.terminationPending());
    d.requestTermination();  // a second Quit changes nothing
    advance(ConsoleAppDelegate::terminationDelay - std::chrono::milliseconds(1));
    EXPECT_EQ(terminations, 0);
    advance(std::chrono::milliseconds(1));
    EXPECT_EQ(terminations, 1);
    advance(std::chrono::seconds(5));
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(session->stops, 1);
}

TEST_F(AppDelegateTest, EndedSessionsStillInTheRegistryTakeTheDelayedPath) {
    makeModel();
    auto& d = makeDelegate();
    d.attach(model);
    openSession()->end();
    // A session that has ended but is still registered is enough to delay termination.
    EXPECT_EQ(d.applicationShouldTerminate(), ConsoleAppDelegate::TerminateReply::terminateLater);
    advance(ConsoleAppDelegate::terminationDelay);
    EXPECT_EQ(terminations, 1);
}

TEST_F(AppDelegateTest, InvalidSettingsNeverStartTheUpdater) {
    makeModel();
    for (const UpdateSettings& settings :
         {UpdateSettings{}, UpdateSettings{kValidFeed, std::nullopt},
          UpdateSettings{"http://aidra.ostrel.ch/updates/console/appcast.xml", kValidKey}}) {
        auto& d = makeDelegate(settings);
        d.attach(model);
        d.applicationDidFinishLaunching();
        d.attach(model);
        EXPECT_FALSE(d.hasUpdater());
        EXPECT_FALSE(model->checkForUpdates());
    }
    EXPECT_EQ(updatersMade, 0);
}

TEST_F(AppDelegateTest, UpdateActionIsWiredWhicheverComesSecond) {
    makeModel();
    {
        auto& d = makeDelegate({kValidFeed, kValidKey});
        d.applicationDidFinishLaunching();  // launching first: nothing to wire yet
        // Launching makes and starts the updater. The action is installed on the model only once a
        // model is attached.
        EXPECT_EQ(updater->starts, 1);
        EXPECT_FALSE(model->checkForUpdates());
        d.attach(model);
        ASSERT_TRUE(model->checkForUpdates());
        model->checkForUpdates()();
        EXPECT_EQ(updater->checks, 1);
    }
    // Clears the action so the second block can show that wiring happens again when the window
    // comes first.
    model->setCheckForUpdates(nullptr);
    {
        auto& d = makeDelegate({kValidFeed, kValidKey});
        d.attach(model);  // the window first
        EXPECT_FALSE(model->checkForUpdates());
        d.applicationDidFinishLaunching();
        ASSERT_TRUE(model->checkForUpdates());
        d.attach(model);  // appearing again changes nothing
        model->checkForUpdates()();
        EXPECT_EQ(updater->checks, 1);
        // One updater per delegate. Re-attaching neither makes another nor installs a second
        // action.
        EXPECT_EQ(updatersMade, 2);
    }
    // The action holds the delegate weakly.
    const auto action = model->checkForUpdates();
    delegate.reset();
    // Calling the action after its delegate is gone must do nothing rather than reach a destroyed
    // updater.
    action();
}

TEST_F(AppDelegateTest, RelaunchWaitsWhileASessionRunsAndRunsOnceItEnds) {
    makeModel();
    auto& d = makeDelegate();
    EXPECT_FALSE(d.shouldPostponeRelaunch([] {}));  // no model yet
    d.attach(model);
    EXPECT_FALSE(d.shouldPostponeRelaunch([] {}));  // no session

    auto session = openSession();
    int first = 0, second = 0;
    // While a session runs, each request is postponed. A later request replaces the earlier
    // closure, so only the latest may run.
    EXPECT_TRUE(d.shouldPostponeRelaunch([&] { ++first; }));
    advance(std::chrono::seconds(2));
    EXPECT_TRUE(d.shouldPostponeRelaunch([&] { ++second; }));  // replaces the first
    advance(std::chrono::seconds(2));
    EXPECT_EQ(first + second, 0);

    session->end();
    // The end is noticed at the next poll. The kept closure then runs once and no timer is left.
    advance(ConsoleAppDelegate::installPollInterval);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_FALSE(d.relaunchPostponed());
    advance(std::chrono::seconds(5));
    EXPECT_EQ(second, 1);
    EXPECT_EQ(main->pendingTimers(), 0u);

    // Only ended sessions: no postponement at all.
    EXPECT_FALSE(d.shouldPostponeRelaunch([] {}));
}

TEST_F(AppDelegateTest, ClosingTheLastRunningSessionsWindowReleasesTheInstall) {
    makeModel();
    auto& d = makeDelegate();
    d.attach(model);
    auto session = openSession();
    int installs = 0;
    ASSERT_TRUE(d.shouldPostponeRelaunch([&] { ++installs; }));
    // Closing the session's window counts as the session ending for the postponed install.
    model->closeSession(session->id());
    advance(ConsoleAppDelegate::installPollInterval);
    EXPECT_EQ(installs, 1);
}

TEST_F(AppDelegateTest, TerminatingDropsAKeptInstall) {
    makeModel();
    auto& d = makeDelegate();
    d.attach(model);
    auto session = openSession();
    int installs = 0;
    ASSERT_TRUE(d.shouldPostponeRelaunch([&] { ++installs; }));
    // After applicationWillTerminate the kept install is dropped, so a later session end runs
    // nothing.
    d.applicationWillTerminate();
    session->end();
    advance(std::chrono::seconds(2));
    EXPECT_EQ(installs, 0);
}

TEST_F(AppDelegateTest, AModelThatHasGoneReleasesTheInstall) {
    makeModel();
    auto& d = makeDelegate();
    d.attach(model);
    openSession();
    int installs = 0;
    ASSERT_TRUE(d.shouldPostponeRelaunch([&] { ++installs; }));
    // With the model gone, the next poll releases the install, and termination no longer waits.
    model.reset();
    advance(ConsoleAppDelegate::installPollInterval);
    EXPECT_EQ(installs, 1);
    EXPECT_EQ(d.applicationShouldTerminate(), ConsoleAppDelegate::TerminateReply::terminateNow);
}

}  // namespace
}  // namespace aidra::ui
