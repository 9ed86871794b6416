/*
 * Exercises X11Clipboard and ClipboardGuard against a throwaway virtual X server, and checks the
 * results from outside through a second client and a command-line reader of CLIPBOARD. Each test
 * gets a fresh fixture: a server, an observing client, a manual executor that drives the
 * clipboard's timers, and a clipboard bound to that server's display. Other programs' selections
 * are played by TestSelectionOwner and TestClipboardManager, and the scoped blocks they live in
 * decide when they hold CLIPBOARD. Timeouts are tested by running the blocking call on another
 * thread while the main thread steps the manual executor to just before and just past each
 * deadline.
 */
#include <gtest/gtest.h>

#include <future>
#include <set>

#include "core/clipboard/ClipboardGuard.hpp"
#include "core/dispatch/ManualExecutor.hpp"
#include "platform/x11/X11Clipboard.hpp"
#include "support/Waiter.hpp"
#include "support/XvfbServer.hpp"
#include "x11/X11TestClient.hpp"

namespace aidra {
namespace {

using namespace std::chrono_literals;
using testing::TestClient;
using testing::TestClipboardManager;
using testing::TestSelectionOwner;
using testing::XvfbServer;

// The same seed always yields the same bytes, so a test can rebuild the expected data instead of
// keeping a copy, as the size-limit test does.
Bytes randomBytes(std::size_t n, std::uint32_t seed) {
    Bytes b(n);
    for (auto& v : b) {
        // A linear congruential step. Unsigned arithmetic wraps modulo 2^32, so no explicit
        // modulus is needed; only the top byte of each state is kept.
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<std::uint8_t>(seed >> 24);
    }
    return b;
}

struct ClipboardFixture : ::testing::Test {
    // Screen 0 at 320×240, depth 24; these tests draw nothing, so a small screen is enough.
    XvfbServer server{{"-screen", "0", "320x240x24"}};
    TestClient look{server.display()};
    // Shared with the clipboard so that no timeout fires until a test advances this executor past
    // it.
    std::shared_ptr<ManualExecutor> timers = std::make_shared<ManualExecutor>();
    // Members initialise in declaration order, so server and timers already exist when the
    // clipboard is built from them.
    std::shared_ptr<X11Clipboard> board = std::make_shared<X11Clipboard>(settings(server.display()), timers);

    static X11Clipboard::Settings settings(const std::string& display) {
        X11Clipboard::Settings s;
        s.displayName = display;
        return s;
    }

    // What an independent client (xclip) reads from CLIPBOARD as `target`.
    std::optional<std::string> xclip(const std::string& target) {
        // Goes through the X selection protocol on this fixture's server rather than through
        // X11Clipboard, so it sees what any other client would see.
        return testing::outputOf({"xclip", "-o", "-selection", "clipboard", "-t", target}, server.display());
    }
};

// The user owns a large image and a text. The guard's first write copies both, and restore must
// give them back once the user's own owner window is gone.
TEST_F(ClipboardFixture, WriteAndRestoreGiveTheUsersTargetsBackByteForByte) {
    const Bytes image = randomBytes(1'000'000, 3);  // large enough for INCR both ways
    const std::string text = "texte d’origine";
    ClipboardGuard guard(board);
    {
        TestSelectionOwner user(server.display(), {{"image/png", image}, {"UTF8_STRING", bytesOf(text)}});
        EXPECT_TRUE(guard.write("a"));
        EXPECT_EQ(xclip("UTF8_STRING"), "a");
        // A second write in the same session must reuse the copy already taken, which the request
        // count below confirms.
        EXPECT_TRUE(guard.write("b"));
        EXPECT_EQ(xclip("UTF8_STRING"), "b");
        EXPECT_EQ(user.requests(), 3) << "TARGETS and each target, once";
    }
    // The user's owner was destroyed at the end of the block, so anything served from here on can
    // only come from the saved copy.
    EXPECT_TRUE(guard.restore());
    EXPECT_EQ(xclip("image/png"), stringOf(image));
    EXPECT_EQ(xclip("UTF8_STRING"), text);
    // The reply lists target names, so it is searched for one name rather than compared whole.
    const auto targets = xclip("TARGETS");
    ASSERT_TRUE(targets);
    EXPECT_NE(targets->find("image/png"), std::string::npos);
    EXPECT_EQ(board->readText(), text);
}

// A copy the user makes after our write wins. Restore reports false and leaves the new owner and
// its text in place instead of bringing back the earlier text.
TEST_F(ClipboardFixture, WhatTheUserCopiesInBetweenIsKept) {
    TestSelectionOwner before(server.display(), {{"UTF8_STRING", bytesOf("avant")}});
    ClipboardGuard guard(board);
    ASSERT_TRUE(guard.write("a"));
    TestSelectionOwner user(server.display(), {{"UTF8_STRING", bytesOf("x")}});
    EXPECT_FALSE(guard.restore());
    EXPECT_EQ(look.selectionOwner("CLIPBOARD"), user.window());
    EXPECT_EQ(xclip("UTF8_STRING"), "x");
}

TEST_F(ClipboardFixture, AnOwnerThatNeverAnswersFailsTheWriteWithinTheTimeout) {
    TestSelectionOwner silent(server.display(), {{"UTF8_STRING", bytesOf("mien")}}, false);
    ClipboardGuard guard(board);
    // Runs on another thread because write blocks while it waits for the owner, and the main
    // thread must stay free to move time.
    auto write = std::async(std::launch::async, [&] { return guard.write("a"); });
    ASSERT_TRUE(silent.waitForRequests(1));  // the copy has asked for TARGETS
    // One millisecond short of the deadline the write is still pending; the last millisecond must
    // end it with a failure.
    timers->advance(2s - 1ms);
    EXPECT_EQ(write.wait_for(0s), std::future_status::timeout);
    timers->advance(1ms);
    // This is a real-time wait: once the timer fires, the worker thread still has to return.
    ASSERT_EQ(write.wait_for(testing::kWait), std::future_status::ready);
    EXPECT_FALSE(write.get());
    EXPECT_EQ(look.selectionOwner("CLIPBOARD"), silent.window()) << "the user's clipboard is untouched";
}

TEST_F(ClipboardFixture, ChangesAreCountedOnceEach) {
    // changeCount returns an optional, which is checked before it is dereferenced below.
    const auto start = board->changeCount();
    ASSERT_TRUE(start);
    {
        TestSelectionOwner other(server.display(), {{"UTF8_STRING", bytesOf("x")}});
        EXPECT_EQ(board->changeCount(), *start + 1);
        EXPECT_EQ(board->readText(), "x");
        EXPECT_TRUE(board->writeText("é"));
        EXPECT_EQ(board->changeCount(), *start + 2) << "our own write counts once";
    }
    EXPECT_EQ(board->readText(), "é");
    // é is a single byte, 0xE9, in Latin-1, while the UTF-8 target gives back its two-byte form.
    EXPECT_EQ(xclip("STRING"), "\xE9") << "Latin-1 for the old STRING target";
    EXPECT_EQ(xclip("text/plain;charset=utf-8"), "é");
}

// With no owner at all, readText and snapshot come back empty. After a write and a restore,
// CLIPBOARD must have no owner again rather than keep ours.
TEST_F(ClipboardFixture, AnEmptyClipboardIsEmptyAgainAfterTheSession) {
    ClipboardGuard guard(board);
    EXPECT_FALSE(board->readText());
    EXPECT_EQ(board->snapshot(), ClipboardSnapshot{});
    ASSERT_TRUE(guard.write("a"));
    EXPECT_EQ(guard.outgoingText(), bytesOf("a"));
    EXPECT_TRUE(guard.restore());
    EXPECT_EQ(look.selectionOwner("CLIPBOARD"), static_cast<xcb_window_t>(XCB_NONE));
}

// 65 targets are one too many and fail the snapshot. Dropping one leaves 64, which must be copied
// in full as one item.
TEST_F(ClipboardFixture, TooManyTargetsCannotBeCopied) {
    std::vector<TestSelectionOwner::Target> targets;
    for (int i = 0; i < 65; ++i) targets.push_back({"application/x-type-" + std::to_string(i), bytesOf("v")});
    TestSelectionOwner user(server.display(), targets);
    EXPECT_FALSE(board->snapshot());
    targets.pop_back();
    // A second owner takes CLIPBOARD while the first one still lives; the newer owner is the one
    // that gets read.
    TestSelectionOwner exactly(server.display(), targets);
    const auto copy = board->snapshot();
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->items.size(), 1u);
    EXPECT_EQ(copy->items[0].entries.size(), 64u);
}

TEST_F(ClipboardFixture, ACopyHoldsEightMebibytesAtMost) {
    const std::size_t half = ClipboardLimits::maxSnapshotBytes / 2;
    {
        // Two targets of half the byte limit each reach the limit and must still be copied.
        TestSelectionOwner exactly(server.display(), {{"image/png", randomBytes(half, 1)}, {"image/bmp", randomBytes(half, 2)}});
        const auto copy = board->snapshot();
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->items[0].find("image/bmp")->data, randomBytes(half, 2));
    }
    // One extra byte puts the copy over the limit. A write that cannot save the clipboard must
    // fail and leave the user's owner in place.
    TestSelectionOwner over(server.display(), {{"image/png", randomBytes(half, 1)}, {"image/bmp", randomBytes(half + 1, 2)}});
    ClipboardGuard guard(board);
    EXPECT_FALSE(guard.write("a"));
    EXPECT_EQ(look.selectionOwner("CLIPBOARD"), over.window());
}

// With nothing owned, handOver does not contact the manager. After a session, the restored targets
// must pass to the manager, which then owns CLIPBOARD and serves both of them.
TEST_F(ClipboardFixture, WhatWeHoldAtTheEndGoesToTheClipboardManager) {
    TestClipboardManager manager(server.display());
    EXPECT_EQ(board->handOver(), X11Clipboard::HandOver::nothingOwned);
    EXPECT_TRUE(manager.savedTargets().empty()) << "nothing owned: the manager is not asked";

    const Bytes icon = randomBytes(3000, 7);
    ClipboardGuard guard(board);
    {
        TestSelectionOwner user(server.display(), {{"image/png", icon}, {"UTF8_STRING", bytesOf("à garder")}});
        ASSERT_TRUE(guard.write("du technicien"));
    }
    ASSERT_TRUE(guard.restore());
    EXPECT_EQ(board->handOver(), X11Clipboard::HandOver::clipboardManager);
    EXPECT_EQ(look.selectionOwner("CLIPBOARD"), manager.clipboardWindow());
    const auto saved = manager.savedTargets();
    EXPECT_EQ(std::set<std::string>(saved.begin(), saved.end()), (std::set<std::string>{"image/png", "UTF8_STRING"}));
    EXPECT_EQ(xclip("UTF8_STRING"), "à garder");
    EXPECT_EQ(xclip("image/png"), stringOf(icon));
}

// There is no manager and no keeper here, so what the clipboard holds cannot be passed on.
TEST_F(ClipboardFixture, WithoutAManagerOrAKeeperWhatWeHoldIsLost) {
    ASSERT_TRUE(board->writeText("a"));
    EXPECT_EQ(board->handOver(), X11Clipboard::HandOver::lost);
}

// A bare client holds CLIPBOARD_MANAGER but never answers, so handOver can only end at its own 10
// s manual timeout and report lost.
TEST_F(ClipboardFixture, AManagerThatNeverAnswersIsWaitedForAtMostTheHandOverTimeout) {
    TestClient silent(server.display());
    const xcb_window_t window = xcb_generate_id(silent.c);
    xcb_create_window(silent.c, XCB_COPY_FROM_PARENT, window, silent.root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(silent.c, window, silent.atom("CLIPBOARD_MANAGER"), XCB_CURRENT_TIME);
    // The server must have recorded the new owner before the clipboard looks for a manager.
    silent.sync();
    ASSERT_TRUE(board->writeText("a"));
    auto handOver = std::async(std::launch::async, [&] { return board->handOver(); });
    // Seeing the SelectionRequest proves that handOver has contacted the manager before time is
    // advanced. Masking with 0x7f drops X's sent-by-a-client flag.
    ASSERT_TRUE(silent.next([](const xcb_generic_event_t* e) { return (e->response_type & 0x7f) == XCB_SELECTION_REQUEST; },
                            60s));
    timers->advance(10s - 1ms);
    EXPECT_EQ(handOver.wait_for(0s), std::future_status::timeout);
    timers->advance(1ms);
    ASSERT_EQ(handOver.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(handOver.get(), X11Clipboard::HandOver::lost);
}

}  // namespace
}  // namespace aidra
