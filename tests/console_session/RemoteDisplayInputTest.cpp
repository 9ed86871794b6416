/*
 * Tests RemoteDisplayInput against a RecordingSessionInput that records each call as a text line.
 * The fixture shares the session through a shared_ptr. Tests change its video, annotation, live
 * and releaseRequest fields directly, calling follow() after a change to video or live. Pointer
 * positions are mapped through the letter-boxed image rect to wire coordinates, scroll goes
 * through an accumulator, and keys go through the keyboard source only while the view holds the
 * keyboard. take() on the session drains the recorded lines between checks.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/session/RemoteDisplayInput.hpp"
#include "support/RecordingSessionInput.hpp"

namespace aidra {
namespace {

using Lines = std::vector<std::string>;
constexpr auto kLeft = PointerEvent::left;
constexpr auto kRight = PointerEvent::right;
constexpr auto kMiddle = PointerEvent::middle;

// A 1001 by 801 view showing a host image of the same shape: view points map straight to
// the wire (500, 400 is 32768, 32768).
class RemoteDisplayInputTest : public ::testing::Test {
protected:
    // 2002 by 1602 has the same shape as the 1001 by 801 bounds, so the image fills the whole view
    // with no bars.
    void SetUp() override {
        session->video = ViewSize{2002, 1602};
        // follow() makes the input pick up that video size before each test body runs.
        input.follow();
    }
    const ViewRect bounds{0, 0, 1001, 801};
    std::shared_ptr<testing::RecordingSessionInput> session = std::make_shared<testing::RecordingSessionInput>();
    RemoteDisplayInput input{session};
};

TEST_F(RemoteDisplayInputTest, ImageIsLetterBoxedInTheViewAndClampedAtItsEdges) {
    session->video = ViewSize{1920, 1080};
    input.follow();
    const ViewRect wide{0, 0, 1280, 820};
    // A 16:9 image in a 1280 by 820 view is 720 tall, leaving a 50-point bar above and below it.
    EXPECT_EQ(input.imageRect(wide), (ViewRect{0, 50, 1280, 720}));
    input.moved({640, 20}, wide);  // on the black bar above the image
    input.pressButton(kLeft, {640, 20}, wide);
    // A move or press on the bar sends nothing, and the press does not count as held.
    EXPECT_TRUE(session->take().empty());
    // (0, 50) is the image's top-left corner, which is wire (0, 0).
    input.pressButton(kLeft, {0, 50}, wide);
    // Once the button is down, points outside the image are clamped: x 2000 becomes 65535 and y
    // −100 becomes 0.
    input.dragged({2000, -100}, wide);
    input.releaseButton(kLeft, {2000, 900}, wide);
    EXPECT_EQ(session->take(), (Lines{"pointer down 0,0 buttons 1", "pointer move 65535,0 buttons 1",
                                      "pointer up 65535,65535 buttons 0"}));
    // Without an image yet, the view's own shape.
    session->video.reset();
    input.follow();
    // With no video size, imageRect falls back to the view bounds themselves.
    EXPECT_EQ(input.imageRect(wide), wide);
}

TEST_F(RemoteDisplayInputTest, AnnotationClickPlacesAMarkAndSwallowsItsRelease) {
    session->annotation = true;
    // True means the click was used for annotation and is not pressed on the host. (250, 200) maps
    // to the wire marker (16384, 16384).
    EXPECT_TRUE(input.annotationClick({250, 200}, bounds));
    input.dragged({300, 300}, bounds);
    // The drag and release that follow an annotation click send no pointer lines.
    input.releaseButton(kLeft, {250, 200}, bounds);
    EXPECT_EQ(session->take(), (Lines{"marker 16384,16384"}));
    // A press outside the image in annotation mode places nothing, yet is swallowed.
    EXPECT_TRUE(input.annotationClick({250, 900}, bounds));
    input.releaseButton(kLeft, {250, 900}, bounds);
    // Other buttons press nothing in annotation mode.
    input.pressButton(kRight, {250, 200}, bounds);
    input.releaseButton(kRight, {250, 200}, bounds);
    EXPECT_TRUE(session->take().empty());
    // No button was recorded as held by any of the swallowed presses.
    EXPECT_TRUE(input.buttons().isEmpty());
    // The mode ends (the mark was sent): clicks reach the host again.
    session->annotation = false;
    // False hands the press back to the normal path, which now reaches the host.
    EXPECT_FALSE(input.annotationClick({250, 200}, bounds));
    input.pressButton(kLeft, {250, 200}, bounds);
    EXPECT_EQ(session->take(), (Lines{"pointer down 16384,16384 buttons 1"}));
}

TEST_F(RemoteDisplayInputTest, NoAnnotationWhileCaptureIsOff) {
    session->annotation = true;
    session->live = false;
    input.follow();
    // Switching live off and calling follow() sends "focus lost" once.
    EXPECT_EQ(session->take(), (Lines{"focus lost"}));  // capture went off
    // With capture off, annotation is ignored even though the session still asks for it, and
    // presses send nothing.
    EXPECT_FALSE(input.annotationClick({250, 200}, bounds));
    input.pressButton(kLeft, {250, 200}, bounds);
    EXPECT_TRUE(session->take().empty());
    EXPECT_TRUE(input.buttons().isEmpty());
}

TEST_F(RemoteDisplayInputTest, LeavingLiveReleasesHeldButtonsAtTheLastPoint) {
    input.pressButton(kLeft, {500, 400}, bounds);
    input.pressButton(kMiddle, {500, 400}, bounds);
    // The drag moves the last known point to (250, 200), wire (16384, 16384), which is where the
    // releases are sent.
    input.dragged({250, 200}, bounds);
    session->take();
    session->live = false;
    // False here because no keyboard release was requested. The button releases happen as a side
    // effect.
    EXPECT_FALSE(input.follow());
    // Left goes up first, leaving middle (4), then middle (0), the same order as
    // PointerMapping::releaseSteps. Focus lost comes last.
    EXPECT_EQ(session->take(), (Lines{"pointer up 16384,16384 buttons 4", "pointer up 16384,16384 buttons 0",
                                      "focus lost"}));
    EXPECT_TRUE(input.buttons().isEmpty());
    EXPECT_FALSE(input.captureEnabled());
    // Nothing passes while capture is off; switching it back on sends nothing by itself.
    input.moved({10, 10}, bounds);
    // While capture is off, both the move and the scroll are dropped.
    input.scrolled({10, 10}, bounds, false, 0, 3);
    session->live = true;
    input.follow();
    // Turning live back on replays nothing.
    EXPECT_TRUE(session->take().empty());
}

TEST_F(RemoteDisplayInputTest, ScrollIsAccumulatedEvenWhileTheGateIsClosed) {
    session->annotation = true;
    // A trackpad dy of 30 is 30 / 40 = 0.75 of a step, counted with the opposite sign. It is still
    // accumulated while annotation blocks sending.
    input.scrolled({500, 400}, bounds, true, 0, 30);  // -0.75 of a step, nothing sent
    session->annotation = false;
    // Another −0.25 completes −1, so the first scroll line is sent here.
    input.scrolled({500, 400}, bounds, true, 0, 10);
    // A wheel dx of −2 is also inverted, giving "scroll 2,0".
    input.scrolled({500, 400}, bounds, false, -2, 0);
    input.scrolled({500, 900}, bounds, false, 0, 5);  // outside the image: not even counted
    input.scrolled({500, 400}, bounds, false, 0, 0.5);
    // The two halves sum to 0.5 + 0.5 = 1 unit, sent as −1.
    input.scrolled({500, 400}, bounds, false, 0, 0.5);
    EXPECT_EQ(session->take(), (Lines{"pointer scroll 32768,32768 buttons 0 scroll 0,-1",
                                      "pointer scroll 32768,32768 buttons 0 scroll 2,0",
                                      "pointer scroll 32768,32768 buttons 0 scroll 0,-1"}));
}

TEST_F(RemoteDisplayInputTest, ReleaseRequestsAreSeenOnce) {
    // Starts false because the release request is still 0.
    EXPECT_FALSE(input.follow());
    session->releaseRequest = 3;
    // follow() returns true once for each new value of releaseRequest and false until it changes
    // again.
    EXPECT_TRUE(input.follow());
    EXPECT_FALSE(input.follow());
    session->releaseRequest = 4;
    EXPECT_TRUE(input.follow());
}

TEST_F(RemoteDisplayInputTest, KeysReachTheHostOnlyWhileCapturedAndHeld) {
    const std::uint32_t kA = 38, kShiftL = 50;
    // While the view does not hold the keyboard, key() returns false and the key is left for
    // others.
    EXPECT_FALSE(input.key(kA, true, false));  // the view does not hold the keyboard
    input.keyboardTaken();
    // Taking the keyboard recorded "keyboard captured"; keys are now forwarded and key() returns
    // true.
    EXPECT_TRUE(input.key(kShiftL, true, false));
    EXPECT_TRUE(input.key(kA, true, false));
    // Code 0 is not in the table: the key is swallowed, yet nothing is sent.
    EXPECT_TRUE(input.key(0, true, false));  // swallowed, though nothing is sent
    // Giving the keyboard back sends "focus lost" and then "keyboard free".
    input.keyboardGiven();
    EXPECT_FALSE(input.key(kA, false, false));
    EXPECT_EQ(session->take(), (Lines{"keyboard captured", "key down ShiftLeft mods 1", "key down KeyA mods 1",
                                      "focus lost", "keyboard free"}));
    // Not live: keys go to the console.
    input.keyboardTaken();
    session->live = false;
    input.follow();
    // When not live, even a held keyboard lets keys pass to the console.
    EXPECT_FALSE(input.key(kA, true, false));
}

TEST_F(RemoteDisplayInputTest, AGoneSessionGetsNothingAndTheViewKeepsItsState) {
    input.pressButton(kLeft, {500, 400}, bounds);
    session->take();
    std::weak_ptr<testing::RecordingSessionInput> weak = session;
    auto kept = std::move(session);
    kept.reset();
    // Once the test drops its references the session is destroyed, so the input did not keep it
    // alive.
    ASSERT_TRUE(weak.expired());
    input.pressButton(kRight, {500, 400}, bounds);
    // Without a session, the input still tracks its own button state.
    EXPECT_EQ(input.buttons(), (PointerEvent::Buttons{kLeft, kRight}));
    input.releaseButton(kLeft, {500, 400}, bounds);
    input.keyboardTaken();
    EXPECT_TRUE(input.holdsKeyboard());
    // releaseAll clears held buttons even with nobody to tell.
    input.releaseAll();
    EXPECT_TRUE(input.buttons().isEmpty());
    // With no session, follow() sees no release request and capture reads as off.
    EXPECT_FALSE(input.follow());
    EXPECT_FALSE(input.captureEnabled());
}

}  // namespace
}  // namespace aidra
