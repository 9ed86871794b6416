#pragma once
// The pointer and keyboard of a session's live image, without the toolkit: which events
// reach the host, at which point of its display, with which buttons and keys held, and
// what is released when the view lets go. The view feeds it its events in its own
// coordinates (y down) with its bounds, and tells it when it takes and gives back the
// keyboard; everything else goes to the session.
//
//   aidra::RemoteDisplayInput input(session);
//   input.follow();                                // at every change of the session
//   if (!input.annotationClick(p, bounds)) { takeKeyboard(); input.pressButton(PointerEvent::left, p, bounds); }
//   input.releaseButton(PointerEvent::left, p, bounds);
//   if (input.key(scanCode, true, autoRepeat)) event->accept();
//
// Main thread only.
#include <cstdint>
#include <memory>
#include <optional>

#include "console/session/LinuxKeyboardSource.hpp"
#include "console/session/PointerMapping.hpp"
#include "console/session/ScrollAccumulator.hpp"
#include "console/session/SessionInput.hpp"
#include "core/session/PointerEvent.hpp"

namespace aidra {

class RemoteDisplayInput {
public:
    explicit RemoteDisplayInput(std::weak_ptr<SessionInput> session) : session_(std::move(session)) {}

    // One update from the session: capture follows whether it is live (switching off
    // releases what is held), the image size is copied. True when the session asked for
    // the keyboard back since the last update.
    bool follow();

    bool captureEnabled() const { return captureEnabled_; }
    PointerEvent::Buttons buttons() const { return buttons_; }
    std::optional<WirePosition> lastPoint() const { return lastPoint_; }

    // The rectangle where the host's image is drawn in these bounds.
    ViewRect imageRect(const ViewRect& bounds) const;

    // A move without buttons; sent only inside the image.
    void moved(ViewPoint position, const ViewRect& bounds);
    // A move with buttons held; sent only for a press that began inside the image, clamped
    // to its edges.
    void dragged(ViewPoint position, const ViewRect& bounds);
    // A left press in annotation mode: places the mark when inside the image and swallows
    // the click and its release. False for every other press: the view then takes the
    // keyboard and calls pressButton.
    bool annotationClick(ViewPoint position, const ViewRect& bounds);
    // A press of left, right or middle; ignored outside the image.
    void pressButton(PointerEvent::Buttons button, ViewPoint position, const ViewRect& bounds);
    void releaseButton(PointerEvent::Buttons button, ViewPoint position, const ViewRect& bounds);
    // The platform's scrolling deltas: pixels when precise, lines otherwise.
    void scrolled(ViewPoint position, const ViewRect& bounds, bool precise, double dx, double dy);

    // Every held button up at the last point sent, then focus lost; the keyboard's
    // modifier keys are forgotten too. Run when the window stops being the active one,
    // when capture switches off, when the view gives the keyboard back and when it goes.
    void releaseAll();

    // The view became (or stopped being) its window's keyboard focus.
    void keyboardTaken();
    void keyboardGiven();
    bool holdsKeyboard() const { return holdsKeyboard_; }

    // A key press or release that reached the view. True when it is the host's (capture on):
    // the view then swallows it, shortcuts included.
    bool key(std::uint32_t scanCode, bool press, bool autoRepeat);

private:
    bool gateOpen(const std::shared_ptr<SessionInput>& session) const;
    void send(const std::shared_ptr<SessionInput>& session, PointerEvent::Action action, WirePosition at,
              PointerEvent::Buttons buttons, ScrollAccumulator::Steps steps = {});

    std::weak_ptr<SessionInput> session_;
    std::optional<ViewSize> videoSize_;
    bool captureEnabled_ = false;
    std::int64_t lastReleaseRequest_ = 0;
    PointerEvent::Buttons buttons_;
    std::optional<WirePosition> lastPoint_;
    bool annotationClickInProgress_ = false;
    bool dragStartedInside_ = false;
    ScrollAccumulator scroll_;
    bool holdsKeyboard_ = false;
    LinuxKeyboardSource keyboard_;
};

}  // namespace aidra
