/*
 * Decides which view events become pointer events, keys or marks for the session. Capture starts
 * off, so follow must run before any event counts; it copies the session's liveness and video
 * size. gateOpen then requires capture, a live session pointer, no annotation mode and no
 * annotation click in progress. Held buttons, the last point sent and whether the press began
 * inside are tracked here, so releaseAll can send matching ups. Key events always pass through the
 * keyboard source, forwarded or not, so its held modifiers stay right.
 */
#include "console/session/RemoteDisplayInput.hpp"

#include "console/session/KeyForwarding.hpp"

namespace aidra {

bool RemoteDisplayInput::follow() {
    auto session = session_.lock();
    // Without a session the size is cleared and imageRect falls back to the whole bounds.
    videoSize_ = session ? session->videoSize() : std::nullopt;
    const bool wasEnabled = captureEnabled_;
    captureEnabled_ = session && session->isLive();
    // Only a switch from on to off releases; staying off or switching on does not.
    if (wasEnabled && !captureEnabled_) releaseAll();
    if (!session) return false;
    const std::int64_t request = session->keyboardReleaseRequest();
    // Any change of the session's counter, not only an increase, reports one request.
    if (request == lastReleaseRequest_) return false;
    lastReleaseRequest_ = request;
    return true;
}

ViewRect RemoteDisplayInput::imageRect(const ViewRect& bounds) const {
    const ViewRect b = bounds.standardized();
    // With no known video size the content takes the bounds' own size, so the image fills them.
    return PointerMapping::aspectFit(bounds, videoSize_.value_or(ViewSize{b.width, b.height}));
}

bool RemoteDisplayInput::gateOpen(const std::shared_ptr<SessionInput>& session) const {
    return captureEnabled_ && session && !session->annotationMode() && !annotationClickInProgress_;
}

void RemoteDisplayInput::send(const std::shared_ptr<SessionInput>& session, PointerEvent::Action action,
                              WirePosition at, PointerEvent::Buttons buttons, ScrollAccumulator::Steps steps) {
    PointerEvent event;
    event.x = at.x;
    event.y = at.y;
    event.buttons = buttons;
    event.action = action;
    event.scrollX = steps.x;
    event.scrollY = steps.y;
    session->sendPointer(event);
}

void RemoteDisplayInput::moved(ViewPoint position, const ViewRect& bounds) {
    auto session = session_.lock();
    if (!gateOpen(session)) return;
    const ViewRect image = imageRect(bounds);
    if (!PointerMapping::contains(position, image)) return;
    lastPoint_ = PointerMapping::normalized(position, image);
    send(session, PointerEvent::Action::move(), *lastPoint_, buttons_);
}

void RemoteDisplayInput::dragged(ViewPoint position, const ViewRect& bounds) {
    // Not checked against the image: a press that began inside keeps reporting positions, which
    // normalized clamps to the edges.
    if (!dragStartedInside_) return;
    auto session = session_.lock();
    if (!gateOpen(session)) return;
    lastPoint_ = PointerMapping::normalized(position, imageRect(bounds));
    send(session, PointerEvent::Action::move(), *lastPoint_, buttons_);
}

bool RemoteDisplayInput::annotationClick(ViewPoint position, const ViewRect& bounds) {
    auto session = session_.lock();
    if (!captureEnabled_ || !session || !session->annotationMode()) return false;
    // Set even when the click lands outside the image, so its release is swallowed too and the
    // pointer gate stays shut until then.
    annotationClickInProgress_ = true;
    const ViewRect image = imageRect(bounds);
    if (PointerMapping::contains(position, image)) {
        const WirePosition at = PointerMapping::normalized(position, image);
        session->placeMarker(at.x, at.y);
    }
    return true;
}

void RemoteDisplayInput::pressButton(PointerEvent::Buttons button, ViewPoint position, const ViewRect& bounds) {
    if (!captureEnabled_) return;
    auto session = session_.lock();
    if (session && session->annotationMode()) return;
    if (annotationClickInProgress_) return;
    const ViewRect image = imageRect(bounds);
    if (!PointerMapping::contains(position, image)) return;
    // Recorded before the gate check, so with no session the button still counts as held and its
    // later release clears it.
    dragStartedInside_ = true;
    buttons_.insert(button);
    if (!gateOpen(session)) return;
    lastPoint_ = PointerMapping::normalized(position, image);
    send(session, PointerEvent::Action::down(), *lastPoint_, buttons_);
}

void RemoteDisplayInput::releaseButton(PointerEvent::Buttons button, ViewPoint position, const ViewRect& bounds) {
    // Only the left release ending an annotation click is swallowed here, and it just clears the
    // flag.
    if (button == PointerEvent::left && annotationClickInProgress_) {
        annotationClickInProgress_ = false;
        return;
    }
    // Buttons not held here, such as those pressed outside the image, send no up.
    if (!buttons_.contains(button) || button.isEmpty()) return;
    buttons_.remove(button);
    auto session = session_.lock();
    if (gateOpen(session)) {
        lastPoint_ = PointerMapping::normalized(position, imageRect(bounds));
        send(session, PointerEvent::Action::up(), *lastPoint_, buttons_);
    }
    // Drags stay allowed until the last held button is up.
    if (buttons_.isEmpty()) dragStartedInside_ = false;
}

void RemoteDisplayInput::scrolled(ViewPoint position, const ViewRect& bounds, bool precise, double dx, double dy) {
    if (!captureEnabled_) return;
    const ViewRect image = imageRect(bounds);
    if (!PointerMapping::contains(position, image)) return;
    // Deltas are negated before accumulating; the remainder advances even if the gate proves shut
    // below.
    const auto steps = scroll_.add(precise, -dx, -dy);
    // Movements below one step send nothing.
    if (steps.x == 0 && steps.y == 0) return;
    auto session = session_.lock();
    if (!gateOpen(session)) return;
    lastPoint_ = PointerMapping::normalized(position, image);
    send(session, PointerEvent::Action::scroll(), *lastPoint_, buttons_, steps);
}

void RemoteDisplayInput::releaseAll() {
    auto session = session_.lock();
    // Ups need a point to be sent at; releaseSteps gives one up per held button, each listing
    // those still down.
    if (!buttons_.isEmpty() && session && lastPoint_)
        for (const auto remaining : PointerMapping::releaseSteps(buttons_))
            send(session, PointerEvent::Action::up(), *lastPoint_, remaining);
    buttons_ = {};
    dragStartedInside_ = false;
    // Clears the source's held modifiers, so the flags of later events don't carry keys let go
    // elsewhere.
    keyboard_.reset();
    if (session) session->focusLost();
}

void RemoteDisplayInput::keyboardTaken() {
    if (holdsKeyboard_) return;
    holdsKeyboard_ = true;
    if (auto session = session_.lock()) session->setKeyboardCaptured(true);
}

void RemoteDisplayInput::keyboardGiven() {
    if (!holdsKeyboard_) return;
    holdsKeyboard_ = false;
    // Everything is released before the session hears that capture ended.
    releaseAll();
    if (auto session = session_.lock()) session->setKeyboardCaptured(false);
}

bool RemoteDisplayInput::key(std::uint32_t scanCode, bool press, bool autoRepeat) {
    // Built before any gate so the source follows modifier presses and releases even while nothing
    // is forwarded.
    const auto event = press ? keyboard_.press(scanCode, autoRepeat) : keyboard_.release(scanCode, autoRepeat);
    if (!captureEnabled_ || !holdsKeyboard_) return false;
    auto session = session_.lock();
    // With capture on and the keyboard held, the key is claimed even when nothing is sent, so the
    // view never acts on it.
    if (!session || !event) return true;
    const auto outcome = KeyForwarding::forward(*event);
    for (const auto& k : outcome.keys) session->sendKey(k);
    if (outcome.paste) session->pasteLocalClipboard();
    return true;
}

}  // namespace aidra
