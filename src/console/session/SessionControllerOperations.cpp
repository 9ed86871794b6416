// The controller's operations: what the window's controls and the live image ask of the
// session.
#include "console/session/SessionController.hpp"

#include <algorithm>

#include "core/l10n/AidraLocalization.hpp"

namespace aidra {

// Forwards the flag unchanged, unlike updateBackground, which derives it from window and
// application activity.
void SessionController::setBackground(bool background) { session_->setBackground(background); }

void SessionController::start() { session_->start(); }

void SessionController::stop() { session_->stop(); }

void SessionController::setOnEnded(std::function<void()> onEnded) { onEnded_ = std::move(onEnded); }

void SessionController::requestKeyframe() { session_->requestKeyframe(); }

// Ignored when not live or when the id is not in the last display list; selectedDisplay_ changes
// only later, when the host's media configuration arrives.
void SessionController::selectDisplay(std::int64_t displayID) {
    if (!isLive()) return;
    const bool listed = std::any_of(displays_.begin(), displays_.end(),
                                    [&](const DisplayDescriptor& d) { return d.id == displayID; });
    if (listed) session_->selectDisplay(displayID);
}

// An invalid message or unavailable sharing sets a failure notice and answers false at once;
// otherwise the answer comes from the session's callback.
void SessionController::sendChat(const std::string& text, std::function<void(bool)> done) {
    CollaborationMessage message = CollaborationMessage::chat(text);
    if (!isLive() || !collaborationAvailable_ || !message.isValid()) {
        setSendFailure(aidra::tr("Envoi impossible : partage actif, version compatible et 4 Kio UTF-8 au plus requis."));
        if (done) done(false);
        return;
    }
    // The controller keeps its viewer session, so the answer comes, on the main thread.
    session_->sendCollaboration(std::move(message), [weak = weak_from_this(), done = std::move(done)](bool sent) {
        if (auto self = weak.lock()) {
            if (!sent) {
                self->setSendFailure(
                    aidra::tr("Message non transmis : patientez, puis réessayez. Votre saisie reste disponible."));
            } else if (self->noticeIsSendFailure_) {
                // A message went through: why an earlier one did not is no longer news. Any
                // other notice (a pointer mark asked for) stays.
                self->assign(self->collaborationNotice_, {});
                self->noticeIsSendFailure_ = false;
                self->publish();
            }
        }
        // done is called even when the controller is already gone, so the caller always gets its
        // answer.
        if (done) done(sent);
    });
}

// Marks the notice as a send failure, so a later successful send clears it while other notices
// stay.
void SessionController::setSendFailure(std::string notice) {
    assign(collaborationNotice_, std::optional(std::move(notice)));
    noticeIsSendFailure_ = true;
    publish();
}

void SessionController::placeMarker(std::uint16_t x, std::uint16_t y) {
    // Dropped silently when not live, without collaboration, or when the selected display id
    // exceeds what a marker can carry. The marker leaves annotation mode, its result is not
    // awaited, and it replaces any notice, clearing the failure flag so a later successful chat
    // keeps this notice.
    if (!isLive() || !collaborationAvailable_ || selectedDisplay_ > CollaborationMessage::maxMarkerDisplay) return;
    assign(annotationMode_, false);
    session_->sendCollaboration(CollaborationMessage::marker(selectedDisplay_, x, y), [](bool) {});
    assign(collaborationNotice_, std::optional(aidra::tr("Repère demandé sur l’écran du client (huit secondes au plus).")));
    noticeIsSendFailure_ = false;
    publish();
}

void SessionController::sendClipboard(bool paste) {
    if (!isLive()) {
        assign(clipboardNotice_,
               std::optional(aidra::tr("Rien ne peut être déposé sur le poste tant que le client n’a pas accepté.")));
        publish();
        return;
    }
    // An empty or unreadable clipboard sends an empty text.
    const std::string text = pasteboard_->readText().value_or(std::string());
    try {
        session_->sendClipboard(text, paste);
        assign(clipboardNotice_,
               std::optional(aidra::tr("Transmission demandée au poste du client : {0} caractères.",
                                       {std::to_string(AidraLocalization::characterCount(text))})));
    } catch (const ClipboardRefusal& refusal) {
        // A ClipboardRefusal shows its own message; it is caught before the generic handler, which
        // shows what().
        assign(clipboardNotice_, std::optional(refusal.message()));
    } catch (const std::exception& error) {
        assign(clipboardNotice_, std::optional(std::string(error.what())));
    }
    publish();
}

void SessionController::copyRemoteClipboard() {
    // Copies only a pending offer, then withdraws the offer.
    if (!remoteClipboard_) return;
    pasteboard_->setText(*remoteClipboard_);
    assign(clipboardNotice_, std::optional(aidra::tr("Copié dans le presse-papiers de ce Mac.")));
    assign(remoteClipboard_, {});
    publish();
}

void SessionController::ignoreRemoteClipboard() {
    assign(remoteClipboard_, {});
    publish();
}

void SessionController::dismissClipboardNotice() {
    assign(clipboardNotice_, {});
    publish();
}

void SessionController::toggleAnnotation() {
    // The counter rises on every call, so each toggle or release gives readers a new value even
    // when the mode ends up the same as before.
    ++keyboardReleaseRequest_;
    annotationMode_ = !annotationMode_;
    dirty_ = true;
    publish();
}

void SessionController::releaseKeyboard() {
    ++keyboardReleaseRequest_;
    dirty_ = true;
    publish();
}

// The mode goes to the session on every call; publish notifies only when the stored mode changed.
void SessionController::setQualityMode(QualityMode mode) {
    assign(qualityMode_, mode);
    session_->setQuality(mode);
    publish();
}

void SessionController::updateBackground() { session_->setBackground(presentation_.isBackground()); }

// The presentation flags are not published state, so nothing is published here; the background
// flag is recomputed from both flags.
void SessionController::setWindowActive(bool active) {
    presentation_.windowActive = active;
    updateBackground();
}

// Stored inverted, as application activity.
void SessionController::setApplicationInactive(bool inactive) {
    presentation_.applicationActive = !inactive;
    updateBackground();
}

void SessionController::setKeyboardCaptured(bool captured) {
    assign(keyboardCaptured_, captured);
    publish();
}

void SessionController::sendPointer(const PointerEvent& event) { session_->sendPointer(event); }

void SessionController::sendKey(const KeyEvent& event) { session_->sendKey(event); }

void SessionController::focusLost() { session_->focusLost(); }

}  // namespace aidra
