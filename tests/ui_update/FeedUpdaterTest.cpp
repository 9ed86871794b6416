// The updater end to end on virtual time: feed, offer, download, signature, the
// delegate's postponement, and the real installer writing into a folder of the test's.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <semaphore>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AppcastFixtures.hpp"
#include "core/dispatch/ManualExecutor.hpp"
#include "core/dispatch/SerialQueue.hpp"
#include "core/l10n/AidraLocalization.hpp"
#include "support/FileContents.hpp"
#include "support/ScriptedHTTPTransport.hpp"
#include "support/Waiter.hpp"
#include "ui/update/ExecutableInstaller.hpp"
#include "ui/update/FeedUpdater.hpp"

namespace aidra::ui {
namespace {

namespace fs = std::filesystem;
using aidra::testing::fileContents;
using aidra::testing::ScriptedHTTPTransport;

// The routes are the method and path of the URLs above, as the scripted transport matches them.
constexpr const char* kFeed = "https://aidra.ostrel.ch/updates/console/appcast.xml";
constexpr const char* kFeedRoute = "GET /updates/console/appcast.xml";
constexpr const char* kProgramURL = "https://dl.ostrel.ch/aidra-console-0.2.0";
constexpr const char* kProgramRoute = "GET /aidra-console-0.2.0";
const std::string kOldProgram = "#!/bin/sh\necho 0.1.0\n";
// The new program differs from the old one and is padded to several kilobytes, so a partial
// download or a single changed byte shows up.
const std::string kNewProgram = "#!/bin/sh\necho 0.2.0\n" + std::string(4096, 'x');

// Records every call to the prompt and keeps the last offer's answer, so the test decides when and
// how to answer.
class RecordingPrompt final : public UpdatePrompt {
public:
    void offer(const std::string& version, std::function<void(bool)> answer) override {
        offers.push_back(version);
        pending = std::move(answer);
    }
    void upToDate(const std::string& current) override { upToDates.push_back(current); }
    void failed(const std::string& message) override { failures.push_back(message); }

    std::vector<std::string> offers, upToDates, failures;
    std::function<void(bool)> pending;
};

// Counts how often relaunch is asked about. With postpone set it keeps the install continuation
// and returns true, so installing waits until the test calls kept.
class TestDelegate final : public UpdaterDelegate {
public:
    bool shouldPostponeRelaunch(std::function<void()> install) override {
        ++asked;
        if (!postpone) return false;
        kept = std::move(install);
        return true;
    }
    bool postpone = false;
    int asked = 0;
    std::function<void()> kept;
};

class FeedUpdaterTest : public ::testing::Test {
protected:
    // mkdtemp replaces the X's in name and creates a unique folder. The old program is written
    // there with mode 0750. The installer's quit callback only counts, so a relaunch can be
    // observed without ending the test.
    FeedUpdaterTest() {
        char name[] = "/tmp/aidra-updater-XXXXXX";
        dir = ::mkdtemp(name);
        program = dir / "aidra-console";
        std::ofstream(program, std::ios::binary) << kOldProgram;
        fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
        installer = std::make_shared<ExecutableInstaller>(program, [this] { ++quits; });
    }
    ~FeedUpdaterTest() override { fs::remove_all(dir); }

    // Every updater shares the test's main executor, prompt and installer. Only the io queue and
    // the transport differ, so the last test can put in a real queue and a stalling transport.
    FeedUpdater::Environment environment(ExecutorRef queue, std::shared_ptr<http::HTTPTransport> transport) {
        FeedUpdater::Environment e;
        e.main = main;
        e.io = std::move(queue);
        e.transport = std::move(transport);
        e.prompt = prompt;
        e.installer = installer;
        e.currentVersion = "0.1.0";
        e.userAgent = "Ostrel-Aidra-Console/0.1.0 (Linux 6.1.0)";
        return e;
    }
    // Replaces any earlier updater. The prompt and installer are read at this moment, so a test
    // that swaps either must do so before calling make.
    FeedUpdater& make(const Bytes& key) {
        updater = std::make_unique<FeedUpdater>(kFeed, key, delegate, environment(io, http));
        return *updater;
    }
    // The XML is built once when the route is set. Setting the route again changes what later
    // requests get, which the scheduling test relies on.
    void serveFeed(const std::vector<testing::FeedEntry>& entries) {
        http->on(kFeedRoute, [xml = testing::feedOf(entries)](const http::HTTPRequest&) {
            http::HTTPResponse r;
            r.status = 200;
            r.body = xml;
            return r;
        });
    }
    void serveProgram(const std::string& bytes) {
        http->on(kProgramRoute, [bytes](const http::HTTPRequest&) {
            http::HTTPResponse r;
            r.status = 200;
            r.body = bytes;
            return r;
        });
    }
    // Work on one executor posts work to the other, so both are run until a pass in which neither
    // ran anything.
    void settle() {
        while (main->runUntilIdle() + io->runUntilIdle() > 0) {
        }
    }
    // Asks, accepts the offer, and lets everything run.
    void checkAndAccept() {
        updater->checkForUpdates();
        settle();
        ASSERT_EQ(prompt->offers.size(), 1u);
        prompt->pending(true);
        settle();
    }
    // Every file of the folder with an execute bit, but the program itself.
    std::vector<std::string> otherFiles() const {
        std::vector<std::string> out;
        for (const auto& f : fs::directory_iterator(dir))
            if (f.path() != program) out.push_back(f.path().filename().string());
        return out;
    }
    bool programUnchanged() const { return fileContents(program) == kOldProgram; }

    testing::Signer signer;
    fs::path dir, program;
    // ManualExecutor runs nothing until told to and keeps virtual time. The transport's clock
    // reads main's time, so advancing main also moves the clock the transport sees.
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualExecutor> io = std::make_shared<ManualExecutor>();
    std::shared_ptr<ScriptedHTTPTransport> http =
        std::make_shared<ScriptedHTTPTransport>([main = main] { return main->now(); });
    std::shared_ptr<RecordingPrompt> prompt = std::make_shared<RecordingPrompt>();
    std::shared_ptr<ExecutableInstaller> installer;
    TestDelegate delegate;
    std::unique_ptr<FeedUpdater> updater;
    int quits = 0;
};

// The full path: offer, download, check, one question to the delegate, and the installer replacing
// the program in place, keeping it executable, leaving no temporary file and asking for one quit.
TEST_F(FeedUpdaterTest, VerifiedNewerVersionIsInstalledExecutableAndRelaunched) {
    make(signer.publicKey);
    serveFeed({signer.entry("0.2.0", kNewProgram, kProgramURL)});
    serveProgram(kNewProgram);
    checkAndAccept();

    EXPECT_EQ(prompt->offers, std::vector<std::string>{"0.2.0"});
    EXPECT_TRUE(prompt->failures.empty());
    EXPECT_EQ(delegate.asked, 1);
    EXPECT_EQ(fileContents(program), kNewProgram);
    const auto perms = fs::status(program).permissions();
    EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none);
    EXPECT_TRUE(otherFiles().empty());  // no temporary file left
    EXPECT_TRUE(installer->relaunchRequested());
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(updater->phase(), FeedUpdater::Phase::relaunching);
    // The feed was asked for over the given address, with the console's user agent.
    const auto feedRequests = http->requests(kFeedRoute);
    ASSERT_EQ(feedRequests.size(), 1u);
    EXPECT_EQ(feedRequests[0].request.url, kFeed);
    EXPECT_EQ(feedRequests[0].header("User-Agent"), "Ostrel-Aidra-Console/0.1.0 (Linux 6.1.0)");
}

// Every case is answered with yes, but the download fails verification: a program with one bit
// changed against the signature of the original, a signature from another key, and a signature
// made for version 0.1.0 but served as 0.2.0.
TEST_F(FeedUpdaterTest, TamperedUpdatesAreRefusedWithNothingWritten) {
    testing::Signer stranger;
    std::string flipped = kNewProgram;
    flipped[10] ^= 0x01;
    const struct {
        const char* what;
        std::string served;
        testing::FeedEntry entry;
    } cases[] = {
        {"a changed byte", flipped, signer.entry("0.2.0", kNewProgram, kProgramURL)},
        {"signed by another key", kNewProgram, stranger.entry("0.2.0", kNewProgram, kProgramURL)},
        // The signature of the program as 0.1.0, offered as 0.2.0: an old build passed off as new.
        {"signed for another version", kNewProgram,
         {"0.2.0", kProgramURL, std::to_string(kNewProgram.size()), signer.signature("0.1.0", kNewProgram)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh prompt has to exist before make so that the new updater reports to it. The
        // delegate is not reset, so asked stays 0 only if no case reached installing.
        prompt = std::make_shared<RecordingPrompt>();
        make(signer.publicKey);
        serveFeed({c.entry});
        serveProgram(c.served);
        checkAndAccept();
        ASSERT_EQ(prompt->failures.size(), 1u);
        EXPECT_EQ(prompt->failures[0],
                  tr("La mise à jour téléchargée n’a pas pu être vérifiée : elle n’a pas été installée."));
        EXPECT_EQ(delegate.asked, 0);  // nothing was ready to install
        EXPECT_TRUE(programUnchanged());
        EXPECT_TRUE(otherFiles().empty());
        EXPECT_FALSE(installer->relaunchRequested());
        EXPECT_EQ(updater->phase(), FeedUpdater::Phase::idle);
    }
}

// One byte fewer than the feed's length counts as a failed download, not as a failed verification.
TEST_F(FeedUpdaterTest, ProgramOfAnotherLengthIsRefused) {
    make(signer.publicKey);
    auto entry = signer.entry("0.2.0", kNewProgram, kProgramURL);
    serveFeed({entry});
    serveProgram(kNewProgram.substr(0, kNewProgram.size() - 1));
    checkAndAccept();
    EXPECT_EQ(prompt->failures, std::vector<std::string>{tr("Le téléchargement de la mise à jour a échoué. Réessayez plus tard.")});
    EXPECT_TRUE(programUnchanged());
    EXPECT_TRUE(otherFiles().empty());
}

// 0.1.0 equals the running version and 0.0.9 is older. The manual check reports being up to date
// with the current version, and the program is never requested.
TEST_F(FeedUpdaterTest, OlderOrEqualVersionsAreNeverOffered) {
    make(signer.publicKey);
    serveFeed({signer.entry("0.1.0", kNewProgram, kProgramURL), signer.entry("0.0.9", kNewProgram, kProgramURL)});
    serveProgram(kNewProgram);
    updater->checkForUpdates();
    settle();
    EXPECT_TRUE(prompt->offers.empty());
    EXPECT_EQ(prompt->upToDates, std::vector<std::string>{"0.1.0"});
    EXPECT_EQ(http->count(kProgramRoute), 0u);
    EXPECT_TRUE(programUnchanged());
}

// Declining sends no program request and returns the updater to idle.
TEST_F(FeedUpdaterTest, DeclinedOfferDownloadsNothing) {
    make(signer.publicKey);
    serveFeed({signer.entry("0.2.0", kNewProgram, kProgramURL)});
    serveProgram(kNewProgram);
    updater->checkForUpdates();
    settle();
    prompt->pending(false);
    settle();
    EXPECT_EQ(http->count(kProgramRoute), 0u);
    EXPECT_EQ(updater->phase(), FeedUpdater::Phase::idle);
}

// With relaunch postponed, the verified program waits in phase ready and nothing is written yet. A
// check made meanwhile does not even fetch the feed again.
TEST_F(FeedUpdaterTest, PostponedRelaunchInstallsOnlyWhenTheDelegateSaysSo) {
    delegate.postpone = true;
    make(signer.publicKey);
    serveFeed({signer.entry("0.2.0", kNewProgram, kProgramURL)});
    serveProgram(kNewProgram);
    checkAndAccept();
    EXPECT_EQ(updater->phase(), FeedUpdater::Phase::ready);
    EXPECT_TRUE(programUnchanged());
    EXPECT_TRUE(otherFiles().empty());
    // A check meanwhile does not start another download.
    updater->checkForUpdates();
    settle();
    EXPECT_EQ(http->count(kFeedRoute), 1u);

    // Calling the kept continuation installs and asks for the relaunch. Calling it a second time
    // leaves quits at 1.
    delegate.kept();
    settle();
    EXPECT_EQ(fileContents(program), kNewProgram);
    EXPECT_TRUE(installer->relaunchRequested());
    // A second call of the same continuation does nothing more.
    delegate.kept();
    settle();
    EXPECT_EQ(quits, 1);
}

// The scheduled check after start fails silently. A check the technician asks for reports the
// failure, and so does each later one: a 404 and a JSON body add one message each, three in all.
TEST_F(FeedUpdaterTest, UnreadableFeedIsSaidOnlyToTheTechnicianWhoAsked) {
    make(signer.publicKey);
    http->on(kFeedRoute, ScriptedHTTPTransport::unreachable());
    updater->start();
    main->advance(FeedUpdater::firstCheckDelay);
    settle();
    EXPECT_EQ(http->count(kFeedRoute), 1u);
    EXPECT_TRUE(prompt->failures.empty());  // the scheduled check stays silent

    updater->checkForUpdates();
    settle();
    EXPECT_EQ(prompt->failures, std::vector<std::string>{tr("Impossible de vérifier les mises à jour. Réessayez plus tard.")});

    for (const auto& answer : {ScriptedHTTPTransport::empty(404), ScriptedHTTPTransport::json(200, {{"not", "xml"}})}) {
        http->on(kFeedRoute, answer);
        updater->checkForUpdates();
        settle();
    }
    EXPECT_EQ(prompt->failures.size(), 3u);
}

// Calling start twice still schedules only once. Nothing is sent one second before
// firstCheckDelay, one request is sent at that delay, and one more each checkInterval after it. A
// scheduled check that finds nothing new says nothing.
TEST_F(FeedUpdaterTest, ScheduledChecksAMinuteAfterStartThenDaily) {
    make(signer.publicKey);
    serveFeed({});
    updater->start();
    updater->start();  // once
    main->advance(FeedUpdater::firstCheckDelay - std::chrono::seconds(1));
    settle();
    EXPECT_EQ(http->count(kFeedRoute), 0u);
    main->advance(std::chrono::seconds(1));
    settle();
    EXPECT_EQ(http->count(kFeedRoute), 1u);
    EXPECT_TRUE(prompt->upToDates.empty());  // silent when nothing is new
    main->advance(FeedUpdater::checkInterval);
    settle();
    EXPECT_EQ(http->count(kFeedRoute), 2u);

    // A newer version found by the schedule is offered as well.
    serveFeed({signer.entry("0.2.0", kNewProgram, kProgramURL)});
    main->advance(FeedUpdater::checkInterval);
    settle();
    EXPECT_EQ(prompt->offers, std::vector<std::string>{"0.2.0"});
}

TEST_F(FeedUpdaterTest, InstallerFailureLeavesTheOldProgram) {
    // A program path in a folder that does not exist: nothing can be written.
    installer = std::make_shared<ExecutableInstaller>(dir / "missing" / "aidra-console", [this] { ++quits; });
    make(signer.publicKey);
    serveFeed({signer.entry("0.2.0", kNewProgram, kProgramURL)});
    serveProgram(kNewProgram);
    checkAndAccept();
    ASSERT_EQ(prompt->failures.size(), 1u);
    EXPECT_EQ(prompt->failures[0], tr("La mise à jour n’a pas pu être installée. Vérifiez que le dossier de la console est "
                                      "accessible en écriture."));
    EXPECT_FALSE(installer->relaunchRequested());
    EXPECT_EQ(quits, 0);
}

// A transfer that would take long is broken off when the updater goes (the console quits).
TEST_F(FeedUpdaterTest, DestroyingTheUpdaterBreaksOffATransfer) {
    // Waits on the stop token for up to ten minutes. The predicate is always false, so send
    // returns only when a stop is requested or the time runs out, and then throws a cancellation.
    // entered tells the test that the transfer has begun.
    class StallingTransport final : public http::HTTPTransport {
    public:
        http::HTTPResponse send(const http::HTTPRequest&, std::stop_token stop) override {
            std::mutex m;
            std::condition_variable_any wake;
            std::unique_lock lock(m);
            entered.release();
            wake.wait_for(lock, stop, std::chrono::minutes(10), [] { return false; });
            throw http::HTTPTransportError(http::HTTPTransportError::Kind::cancelled, "stopped");
        }
        std::binary_semaphore entered{0};
    };
    auto stalling = std::make_shared<StallingTransport>();
    // A real serial queue runs the transfer on its own thread, so the test thread is free to
    // destroy the updater while send is blocked.
    auto queue = SerialQueue::make("ui_update.io");
    auto stalled = std::make_unique<FeedUpdater>(kFeed, signer.publicKey, delegate, environment(queue, stalling));
    stalled->checkForUpdates();
    ASSERT_TRUE(stalling->entered.try_acquire_for(aidra::testing::kWait));
    const auto before = std::chrono::steady_clock::now();
    // Destroying the updater must request the stop. sync then waits until send has returned on the
    // queue, and the elapsed time shows the stall ended early.
    stalled.reset();
    queue->sync([] {});  // the transfer has returned
    EXPECT_LT(std::chrono::steady_clock::now() - before, aidra::testing::kWait);  // far from the stall's ten minutes
    // Runs anything the broken-off transfer posted to main. No failure may reach the prompt once
    // the updater is gone.
    main->runUntilIdle();
    EXPECT_TRUE(prompt->failures.empty());  // nothing is said by an updater that has gone
}

}  // namespace
}  // namespace aidra::ui
