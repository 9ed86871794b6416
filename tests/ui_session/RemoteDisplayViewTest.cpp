/*
 * Tests for the remote display view, driven through an offscreen driver over a set of scenario
 * windows, each checking what the recording session receives. Before each test the fixture shows
 * and activates the window and asserts the view is 800 by 500, which the tests' coordinates such
 * as (400, 250) rely on. It then drains the session's recorded lines and presentation list, so a
 * test sees only its own events. Tests change session fields such as live, annotation or
 * releaseRequest, then call follow() so the view picks up the change and the event loop settles
 * before checking.
 */
#include <gtest/gtest.h>

#include "OffscreenDriver.hpp"  // first: it chooses how QTest sends mouse events

#include <QLineEdit>
#include <QVBoxLayout>

#include "support/QtTestApplication.hpp"

namespace aidra::ui {
namespace {

// Created once at namespace scope so the application object exists before any fixture builds
// widgets; only the side effect matters, hence maybe_unused.
[[maybe_unused]] auto* const qt = testing::QtTestApplication::install("test_ui_session");

using Lines = std::vector<std::string>;
using K = testing::ScenarioKey;

class RemoteDisplayViewTest : public ::testing::Test {
protected:
    // Waiting for the window to be active before settling means the view's focus and activation
    // events arrive now, and the take() and clear() below drop them rather than a test's first
    // expectation.
    void SetUp() override {
        w.window.show();
        w.window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
        ASSERT_EQ(w.view->size(), QSize(800, 500));
        d.settle();
        w.session->take();
        w.session->presentation.clear();
    }
    // A test may end with a button still pressed, as GoingAwayReleasesWhatIsHeld does, so the
    // button state QTest keeps is reset to stop it leaking into the next test.
    void TearDown() override { QTestPrivate::qtestMouseButtons = Qt::NoButton; }

    // The session changed: the window tells its view.
    void follow() {
        w.view->followSession();
        d.settle();
    }

    // Declared before d on purpose: members are built in order, and d is constructed from w.
    testing::ScenarioWindows w;
    testing::OffscreenDriver d{w};
};

TEST_F(RemoteDisplayViewTest, ScenarioTranscript) {
    // The shared scenario must leave the view holding the keyboard with a crosshair cursor.
    EXPECT_EQ(testing::runScenario(w, d), testing::expectedScenarioTranscript());
    EXPECT_TRUE(w.view->holdsKeyboard());
    EXPECT_EQ(w.view->cursor().shape(), Qt::CrossCursor);
}

TEST_F(RemoteDisplayViewTest, ConsoleShortcutsWorkOutsideCapture) {
    // Not captured yet: Ctrl+R is the console's.
    d.keyDown(K::controlLeft);
    d.tap(K::r);
    d.keyUp(K::controlLeft);
    EXPECT_EQ(w.session->take(), (Lines{"console shortcut"}));
    // Captured, but the session is not live: keys are the console's too.
    d.moveTo({400, 250});
    d.click(Qt::LeftButton);
    // With live false and the view told, the cursor drops back to an arrow even though the earlier
    // click captured.
    w.session->live = false;
    follow();
    EXPECT_EQ(w.view->cursor().shape(), Qt::ArrowCursor);
    // Drains what the capture and the change of phase recorded, so only the shortcut's line is
    // compared.
    w.session->take();
    d.keyDown(K::controlLeft);
    d.tap(K::r);
    d.keyUp(K::controlLeft);
    EXPECT_EQ(w.session->take(), (Lines{"console shortcut"}));
}

TEST_F(RemoteDisplayViewTest, TabAndEveryKeyStayWithTheHostWhileCaptured) {
    // Parented to the window, so the fixture's window deletes it; it exists to show that Tab and
    // typed keys never reach it while captured.
    auto* other = new QLineEdit(&w.window);  // a control that Tab could move to
    w.window.layout()->addWidget(other);
    d.settle();
    d.moveTo({400, 100});
    d.click(Qt::LeftButton);
    w.session->take();
    // The driver's key is K::a, yet the host receives Tab: the native keycode passed here, not the
    // Qt key, decides what is sent.
    d.send(QEvent::KeyPress, K::a, false, 15 + 8);  // Tab's keycode
    d.send(QEvent::KeyRelease, K::a, false, 15 + 8);
    EXPECT_EQ(w.session->take(), (Lines{"key down Tab mods 0", "key up Tab mods 0"}));
    // Focus did not move to the line edit, so Tab was kept from Qt's focus chain.
    EXPECT_TRUE(w.view->hasFocus());
    // A key outside the shared table is swallowed, and nothing is sent.
    d.send(QEvent::KeyPress, K::a, false, 99 + 8);  // Print Screen
    EXPECT_TRUE(w.session->take().empty());
    EXPECT_TRUE(other->text().isEmpty());
    // Another control taking the keyboard ends the capture.
    other->setFocus(Qt::MouseFocusReason);
    d.settle();
    // Losing focus to another control records both the lost focus and the freed keyboard, in that
    // order.
    EXPECT_EQ(w.session->take(), (Lines{"focus lost", "keyboard free"}));
    // After the capture ended, a key goes to the line edit and nothing reaches the session.
    d.tap(K::a);
    EXPECT_EQ(other->text(), "a");
    EXPECT_TRUE(w.session->take().empty());
}

TEST_F(RemoteDisplayViewTest, KeysOfASheetPassByTheCapturedView) {
    auto* field = new QLineEdit(&w.sheet);
    d.moveTo({400, 250});
    d.click(Qt::LeftButton);
    // With the sheet in front, its field takes typed keys while the view keeps its capture and the
    // session's flag stays set.
    d.bringSheetToFront();
    field->setFocus();
    w.session->take();
    d.tap(K::a);
    EXPECT_EQ(field->text(), "a");
    EXPECT_TRUE(w.session->take().empty());
    EXPECT_TRUE(w.view->holdsKeyboard());
    EXPECT_TRUE(w.session->keyboardCaptured);
    // Once the view's window is in front again, the same key goes to the host.
    d.bringViewWindowToFront();
    d.tap(K::a);
    EXPECT_EQ(w.session->take(), (Lines{"key down KeyA mods 0", "key up KeyA mods 0"}));
}

TEST_F(RemoteDisplayViewTest, PreciseScrollingAccumulatesPixels) {
    d.moveTo({400, 250});
    w.session->take();
    // Four 10-pixel deltas add up to 40 pixels and produce a single scroll of -1 on the vertical
    // axis; the -80 horizontal delta then produces +2 at once, so the sign is reversed and whole
    // steps are sent.
    for (int i = 0; i < 4; ++i) d.wheelPixels({0, 10});  // 10 pixels: a quarter of a step each
    d.wheelPixels({-80, 0});
    EXPECT_EQ(w.session->take(), (Lines{"pointer scroll 32809,32840 buttons 0 scroll 0,-1",
                                        "pointer scroll 32809,32840 buttons 0 scroll 2,0"}));
    d.moveTo({400, 10});  // on the black bar
    // A wheel turn outside the image is dropped, not clamped to its edge.
    d.wheelNotch(true);
    EXPECT_TRUE(w.session->take().empty());
}

TEST_F(RemoteDisplayViewTest, AnnotationClicksPlaceMarksAndTakeNoKeyboard) {
    w.session->annotation = true;
    // Annotation mode must reach the view through follow() before the click.
    follow();
    d.moveTo({400, 250});
    d.click(Qt::LeftButton);
    EXPECT_EQ(w.session->take(), (Lines{"marker 32809,32840"}));
    // A left click in annotation mode only places a mark; the keyboard stays free.
    EXPECT_FALSE(w.view->holdsKeyboard());
    // A right click takes the keyboard but sends nothing.
    d.click(Qt::RightButton);
    EXPECT_EQ(w.session->take(), (Lines{"keyboard captured"}));
}

TEST_F(RemoteDisplayViewTest, FurtherButtonsDoNothing) {
    d.moveTo({400, 250});
    w.session->take();
    // The back button is neither sent nor used to capture.
    d.click(Qt::BackButton);
    EXPECT_TRUE(w.session->take().empty());
    EXPECT_FALSE(w.view->holdsKeyboard());
    d.click(Qt::MiddleButton);
    // The middle button captures and is sent as a press with buttons 4 then a release with none.
    EXPECT_EQ(w.session->take(), (Lines{"keyboard captured", "pointer down 32809,32840 buttons 4",
                                        "pointer up 32809,32840 buttons 0"}));
}

TEST_F(RemoteDisplayViewTest, LeavingLiveWhileHoldingReleasesAtTheLastPoint) {
    d.moveTo({400, 250});
    d.press(Qt::LeftButton);
    w.session->take();
    w.session->live = false;
    // Leaving live while a button is down makes the view send the release itself, at the last
    // known point, before losing focus.
    follow();
    EXPECT_EQ(w.session->take(), (Lines{"pointer up 32809,32840 buttons 0", "focus lost"}));
    EXPECT_TRUE(w.view->input().buttons().isEmpty());
    // The real release and a later move arrive after the view forgot the button, so neither is
    // sent.
    d.release(Qt::LeftButton);
    d.moveTo({300, 250});
    EXPECT_TRUE(w.session->take().empty());
}

TEST_F(RemoteDisplayViewTest, ReleaseRequestWhileNotHoldingTheKeyboardChangesNothing) {
    // releaseRequest is a counter; bumping it while nothing is captured records nothing.
    ++w.session->releaseRequest;
    follow();
    EXPECT_TRUE(w.session->take().empty());
    d.moveTo({400, 250});
    d.click(Qt::LeftButton);
    w.session->take();
    // The request is acted on a turn of the event loop later.
    ++w.session->releaseRequest;
    // followSession is called without settling to show that the release waits for the event loop:
    // the keyboard is still held until d.settle().
    w.view->followSession();
    EXPECT_TRUE(w.view->holdsKeyboard());
    d.settle();
    EXPECT_FALSE(w.view->holdsKeyboard());
    EXPECT_FALSE(w.session->keyboardCaptured);
}

TEST_F(RemoteDisplayViewTest, ForegroundFollowsTheWindow) {
    d.bringSheetToFront();
    d.bringViewWindowToFront();
    // Each move to the front records the window's change and an application activation.
    EXPECT_EQ(w.session->presentation, (Lines{"window inactive", "application active", "window active",
                                              "application active"}));
    w.session->presentation.clear();
    w.window.showMinimized();
    d.settle();
    ASSERT_FALSE(w.session->presentation.empty());
    // Only the entry before the last is checked after minimising.
    EXPECT_EQ(w.session->presentation[w.session->presentation.size() - 2], "window inactive");
    w.window.showNormal();
    d.bringViewWindowToFront();
    // Moved to another window: that window is followed from now on.
    QWidget other;
    other.setGeometry(100, 100, 400, 300);
    auto* layout = new QVBoxLayout(&other);
    w.session->presentation.clear();
    layout->addWidget(w.view);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_EQ(w.session->presentation.at(0), "window inactive");
    EXPECT_EQ(w.session->presentation.at(w.session->presentation.size() - 2), "window active");
    w.session->presentation.clear();
    // Activating the old window now reads as the view's window becoming inactive, because the view
    // follows the window it sits in.
    w.window.activateWindow();  // the old window no longer counts
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    ASSERT_GE(w.session->presentation.size(), 2u);
    EXPECT_EQ(w.session->presentation.at(w.session->presentation.size() - 2), "window inactive");
    // Returning the view to the fixture's window keeps it from being deleted with `other` when the
    // test returns.
    layout->removeWidget(w.view);
    w.view->setParent(&w.window);
    w.window.layout()->addWidget(w.view);
}

TEST_F(RemoteDisplayViewTest, GoingAwayReleasesWhatIsHeld) {
    d.moveTo({400, 250});
    d.press(Qt::LeftButton);
    d.press(Qt::RightButton);
    w.session->take();
    w.session->presentation.clear();
    // Deleting the view releases both held buttons one after another, ending with no buttons, then
    // reports focus lost and an inactive window.
    delete w.view;
    // Cleared so the fixture keeps no pointer to the deleted view.
    w.view = nullptr;
    EXPECT_EQ(w.session->take(), (Lines{"pointer up 32809,32840 buttons 2", "pointer up 32809,32840 buttons 0",
                                        "focus lost"}));
    EXPECT_EQ(w.session->presentation.back(), "window inactive");
}

TEST_F(RemoteDisplayViewTest, AGoneSessionIsNotCalled) {
    // The weak pointer proves the session object is really gone before the view is used.
    std::weak_ptr<testing::RecordingSessionInput> weak = w.session;
    w.session.reset();
    ASSERT_TRUE(weak.expired());
    d.moveTo({400, 250});
    d.click(Qt::LeftButton);
    d.tap(K::a);
    // Input and a follow after the session is gone must not reach it; the view ends with capture
    // disabled while its accessible name is unchanged.
    w.view->followSession();
    EXPECT_FALSE(w.view->captureEnabled());
    EXPECT_EQ(w.view->accessibleName(), "Écran du poste distant");
}

}  // namespace
}  // namespace aidra::ui
