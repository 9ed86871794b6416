// The sending half: pointer and keys with the held-key set, the clipboard transfer and its
// receipt, the display choice, key-frame requests and collaboration within its budget.
#include "console/viewer/ViewerSession.hpp"
#include "core/l10n/AidraLocalization.hpp"
#include "core/session/DisplayChoice.hpp"

namespace aidra {

void ViewerSession::sendSecure(MsgType type, ByteView payload) {
    // Without keys, a channel, or while ended, the frame is silently dropped.
    if (!keys_ || !channel_ || ended()) return;
    try {
        // A send exception is logged with the message type and not rethrown, so callers such as
        // the key or stats paths never see it.
        channel_->sendSealed(type, 0, payload);
    } catch (const std::exception& e) {
        log(tr("Trame non émise ({0}) : {1}", {toString(type), e.what()}));
    }
}

// The receipt goes through sendSecure, so it is dropped the same way when no keys or channel
// exist.
void ViewerSession::sendReceipt(const ClipboardReceipt& receipt) { sendSecure(MsgType::clipboardAck, receipt.wireBytes()); }

void ViewerSession::sendFailed(const TransportFailure& failure) {
    // The failure text is filtered through withoutTicket before it reaches the log.
    log(tr("Émission en échec : {0}", {withoutTicket(failure.description)}));
}

std::string ViewerSession::withoutTicket(std::string text) const {
    // An empty ticket would match at every position, so the text is returned unchanged instead.
    if (!grant_ || grant_->ticket.empty()) return text;
    const std::string& ticket = grant_->ticket;
    // Every occurrence is replaced, for example ticket "abc" turns "a abc b abc" into "a … b …";
    // the search resumes one byte after the replacement's start.
    for (auto at = text.find(ticket); at != std::string::npos; at = text.find(ticket, at + 1))
        text.replace(at, ticket.size(), "…");
    return text;
}

// ---- Pointer and keys ----

void ViewerSession::sendPointer(PointerEvent event) {
    // The event is copied into the task, and the send happens later on the session's executor.
    post([event](ViewerSession& s) { s.doSendPointer(event); });
}

void ViewerSession::doSendPointer(const PointerEvent& event) {
    if (!live()) return;
    // Only a pointer down cancels a pending paste, which marks that text's digest uncertain; moves
    // and ups do not.
    if (event.action.kind == PointerEvent::Action::Kind::down)
        cancelPendingPaste(tr("La cible a changé : le collage en attente est annulé."));
    sendSecure(MsgType::pointer, event.encoded());
}

void ViewerSession::sendKey(KeyEvent event) {
    post([event = std::move(event)](ViewerSession& s) { s.doSendKey(event); });
}

void ViewerSession::doSendKey(const KeyEvent& event) {
    if (!live()) return;
    if (event.down) {
        cancelPendingPaste(tr("Une nouvelle frappe a annulé le collage en attente."));
        // A repeated down for the same code overwrites its modifiers, so one up is enough to
        // forget it.
        pressedKeys_[event.code] = event.mods;
    } else {
        // An up for a code never recorded is still sent.
        pressedKeys_.erase(event.code);
    }
    sendSecure(MsgType::key, event.encoded());
}

// A key up is sent for each held code only while live, but the map is cleared either way, so a
// later focus loss does not release stale keys.
void ViewerSession::releasePressedKeys() {
    // The map's order is the byte order of the names: stable from run to run.
    if (live())
        for (const auto& [code, mods] : pressedKeys_) sendSecure(MsgType::key, KeyEvent{false, {}, code}.encoded());
    pressedKeys_.clear();
}

void ViewerSession::focusLost() {
    post([](ViewerSession& s) {
        // The paste is cancelled before the keys are released, so the release cannot race a
        // pending paste.
        s.cancelPendingPaste(tr("Le focus a changé : le collage en attente est annulé."));
        s.releasePressedKeys();
    });
}

// ---- Display and key frames ----

void ViewerSession::selectDisplay(std::int64_t index) {
    // Indexes outside 0 to 255 are ignored without notice before being narrowed to a byte; 255
    // passes and 256 is dropped.
    if (index < 0 || index > 255) return;
    post([index = static_cast<std::uint8_t>(index)](ViewerSession& s) { s.doSelectDisplay(index); });
}

void ViewerSession::doSelectDisplay(std::uint8_t index) {
    if (!live()) return;
    // Changing the display also cancels any pending paste.
    cancelPendingPaste(tr("L’écran cible a changé : le collage en attente est annulé."));
    sendSecure(MsgType::setDisplay, *DisplayChoice::encoded(index));
}

void ViewerSession::requestKeyframe() {
    post([](ViewerSession& s) {
        // A key frame is requested only after the peer was seen and outside ceremony sessions;
        // otherwise the request is dropped.
        if (s.peerSeen_ && !s.kind_.isCeremony()) s.sendSecure(MsgType::reqKeyframe, {});
    });
}

// ---- Clipboard ----

void ViewerSession::sendClipboard(std::string text, bool paste) {
    // Both checks run on the caller's thread and throw ClipboardRefusal right away, before
    // anything is posted.
    if (text.empty())
        throw ClipboardRefusal(tr("Votre presse-papiers est vide : il n’y a rien à envoyer. Copiez d’abord le texte à "
                                  "transmettre."));
    if (text.size() > clipboardLimit)
        throw ClipboardRefusal(tr("Le texte copié est trop volumineux pour être transmis ({0} Kio, 256 Kio au plus). "
                                  "Copiez-en une partie plus courte.",
                                  {std::to_string(text.size() / 1024)}));
    post([bytes = Bytes(text.begin(), text.end()), paste](ViewerSession& s) { s.doSendClipboard(bytes, paste); });
}

void ViewerSession::doSendClipboard(const Bytes& text, bool paste) {
    if (!live()) return log(tr("Presse-papiers non envoyé : le client n’a pas encore accepté la séance."));
    // Only one transfer can be pending; a second one is only logged, with no receipt notification.
    if (pendingClipboardDigest_)
        return log(tr("Un transfert est déjà en attente : attendez sa confirmation avant de recommencer."));
    const Digest digest = ClipboardReceipt::forText(text, true).digest;
    // Text whose earlier transfer went unconfirmed is refused, and so is any new text once the
    // uncertain set is full; the handlers get a failed receipt.
    if (uncertainClipboardDigests_.size() >= maxUncertainClipboardTexts || uncertainClipboardDigests_.contains(digest)) {
        log(tr("Ce transfert précédent n’a pas été confirmé. Ouvrez une nouvelle séance avant de renvoyer ce même texte."));
        notify([](const ViewerHandlers& h) {
            if (h.clipboardReceipt) h.clipboardReceipt(false);
        });
        return;
    }
    // The pending digest and the timer are set before sending, so both the receipt and the timeout
    // can match this transfer.
    pendingClipboardDigest_ = digest;
    pendingClipboardPaste_ = paste;
    clipboardTimer_ = executor_->postAfter(clipboardDeadline,
                                           weakly([digest](ViewerSession& s) { s.clipboardTimedOut(digest); }));
    sendSecure(MsgType::clipboard, text);
}

void ViewerSession::clipboardTimedOut(const Digest& digest) {
    // A timer left over from an earlier transfer finds a different digest and does nothing.
    if (pendingClipboardDigest_ != digest) return;  // that transfer ended meanwhile
    cancelPendingPaste(tr("Le poste n’a pas confirmé le texte. Le collage est annulé ; vérifiez sa version puis "
                          "réessayez."));
}

// The pending state is always cleared; only when a transfer was pending and a reason is given is
// its digest recorded as uncertain, the reason logged and a failed receipt reported.
void ViewerSession::cancelPendingPaste(std::optional<std::string> reason) {
    if (clipboardTimer_) clipboardTimer_->cancel();
    clipboardTimer_.reset();
    const auto digest = std::exchange(pendingClipboardDigest_, std::nullopt);
    pendingClipboardPaste_ = false;
    if (!digest || !reason) return;
    uncertainClipboardDigests_.insert(*digest);
    log(std::move(*reason));
    notify([](const ViewerHandlers& h) {
        if (h.clipboardReceipt) h.clipboardReceipt(false);
    });
}

// ---- Collaboration ----

void ViewerSession::sendCollaboration(CollaborationMessage message, std::function<void(bool)> completion) {
    std::optional<Bytes> encoded;
    // Validation and encoding run on the caller's thread; an invalid message or an encoding error
    // completes with false.
    if (message.isValid()) {
        try {
            encoded = message.encoded();
        } catch (const CollaborationError&) {
        }
    }
    if (!encoded) return complete(completion, false);
    executor_->post(weakly([message = std::move(message), encoded = std::move(*encoded),
                            completion = std::move(completion)](ViewerSession& s) {
        s.doSendCollaboration(message, encoded, completion);
    }));
}

void ViewerSession::doSendCollaboration(const CollaborationMessage& message, const Bytes& encoded,
                                        const std::function<void(bool)>& completion) {
    // allow is evaluated last, only when the session is live and the peer supports collaboration.
    if (!live() || !peerSupportsCollaboration_ || !collaborationOutgoing_.allow(executor_->now()))
        return complete(completion, false);
    sendSecure(MsgType::collaboration, encoded);
    // Local handlers also get the sent message, flagged true.
    notify([message](const ViewerHandlers& h) {
        if (h.collaboration) h.collaboration(message, true);
    });
    complete(completion, true);
}

void ViewerSession::complete(const std::function<void(bool)>& completion, bool outcome) {
    // The completion is always posted to callbacks_, never called inline; an empty function is
    // skipped.
    if (completion) callbacks_->post([completion, outcome] { completion(outcome); });
}

}  // namespace aidra
