// The technician's sealed frames behind the consent gate: input, clipboard and receipts,
// collaboration, displays, quality and capabilities.
#include "core/host/AgentRuntime.hpp"
#include "core/session/ClipboardText.hpp"
#include "core/session/KeyEvent.hpp"
#include "core/session/PointerEvent.hpp"
#include "core/session/QualityController.hpp"
#include "core/session/StatsPayload.hpp"

namespace aidra {
namespace {

bool isConsentGated(MsgType type) {
    switch (type) {
        case MsgType::pointer:
        case MsgType::key:
        case MsgType::clipboard:
        case MsgType::clipboardAck:
        case MsgType::collaboration:
        case MsgType::setDisplay:
        case MsgType::setQuality: return true;
        default: return false;
    }
}

}  // namespace

// Entry point for each decrypted frame. Gated types are dropped with an event until the tunnel's
// consent allows media; every other type goes straight to its handler. The uint8_t argument is not
// used here.
void AgentRuntime::handleSecureFrame(MsgType type, std::uint8_t, ByteView payload) {
    // Consent is read from the tunnel on every frame rather than cached, so the gate always
    // follows the tunnel's current consent state.
    if (isConsentGated(type) && !AidraTunnel::allowsMedia(tunnel_->consent())) {
        present(events::FrameIgnoredBeforeConsent{type});
        return;
    }
    switch (type) {
        case MsgType::pointer: return handlePointer(payload);
        case MsgType::key: return handleKey(payload);
        case MsgType::clipboard: return handleClipboard(payload);
        case MsgType::clipboardAck: return handleClipboardAck(payload);
        case MsgType::collaboration: return handleCollaboration(payload);
        case MsgType::reqKeyframe: {
            // The encoder is copied under lock_ and used after the lock is released. The
            // shared_ptr copy keeps it alive even if stopCapture clears encoder_ meanwhile.
            std::shared_ptr<H264Encoder> encoder;
            {
                std::lock_guard lk(lock_);
                encoder = encoder_;
            }
            if (encoder) encoder->requestKeyframe();
            return;
        }
        case MsgType::setDisplay:
            // Only the first payload byte is taken as the display id, so ids 0 to 255 can be
            // requested; an empty payload is ignored without an event.
            if (!payload.empty()) switchDisplay(payload[0]);
            return;
        case MsgType::setQuality: return handleQuality(payload);
        case MsgType::stats: return handleStats(payload);
        // Types with no handler here are reported as an event, not raised as an error.
        default: present(events::UnexpectedEncryptedType{type});
    }
}

// Decodes and injects one pointer event. Decoding and injection errors go to inputFailed instead
// of leaving the dispatch.
void AgentRuntime::handlePointer(ByteView payload) {
    try {
        const PointerEvent event = PointerEvent::decode(payload);
        {
            // On all screens, a press or a move between the displays lands nowhere.
            std::lock_guard lk(lock_);
            // A release is never filtered out. So a button pressed inside the layout is still
            // released even when the pointer has since left every area the layout contains.
            if (currentDisplay_.id == MosaicLayout::virtualDisplayID && mosaicLayout_ &&
                event.action != PointerEvent::Action::up() && !mosaicLayout_->contains(event.x, event.y))
                return;
        }
        // Injection runs after lock_ is released, so a slow injector never holds the runtime lock.
        injector_->pointer(event);
    } catch (const ProtoError& e) {
        inputFailed(MsgType::pointer, e);
    } catch (const InputError& e) {
        inputFailed(MsgType::pointer, e);
    }
}

void AgentRuntime::handleKey(ByteView payload) {
    try {
        // Decoding and injection happen in one step; both kinds of error are reported the same way
        // as for pointers.
        injector_->key(KeyEvent::decode(payload));
    } catch (const ProtoError& e) {
        inputFailed(MsgType::key, e);
    } catch (const InputError& e) {
        inputFailed(MsgType::key, e);
    }
}

// Turns a failed frame into one user-facing event. FrameError is a variant, and get_if yields null
// for non-input alternatives. Those alternatives and failed event creation become a generic
// FrameIgnored; the other input errors get their own event or are throttled.
void AgentRuntime::inputFailed(MsgType type, const FrameError& error) {
    const auto* input = std::get_if<InputError>(&error);
    if (!input || input->kind() == InputError::Kind::eventCreationFailed) {
        present(events::FrameIgnored{type, error});
        return;
    }
    switch (input->kind()) {
        case InputError::Kind::unknownKeyCode: present(events::UnknownKeyIgnored{input->keyName()}); return;
        case InputError::Kind::accessibilityDenied: {
            std::optional<std::int64_t> suppressed;
            {
                std::lock_guard lk(lock_);
                // report(uptime()) decides under the lock whether the warning is shown now. No
                // value means this repeat is held back; the returned number is carried in the
                // event.
                suppressed = accessibilityWarning_.report(uptime());
            }
            if (suppressed) present(events::AccessibilityMissing{*suppressed});
            return;
        }
        case InputError::Kind::secureInputActive: {
            bool report;
            {
                std::lock_guard lk(lock_);
                // Only whether report returned a value matters here; the number itself is
                // discarded.
                report = secureInputWarning_.report(uptime()).has_value();
            }
            if (report) present(events::SecureInputBlockingKeyboard{});
            return;
        }
        case InputError::Kind::eventCreationFailed: return;
    }
}

// ---- Clipboard ----

void AgentRuntime::handleClipboard(ByteView payload) {
    // Text that fails isAcceptable, or that the clipboard refuses to write, is reported with its
    // size and clipboardLimit. Its receipt then records accepted as false.
    bool accepted = false;
    if (ClipboardText::isAcceptable(payload))
        accepted = clipboard_->write(std::string(reinterpret_cast<const char*>(payload.data()), payload.size()));
    if (!accepted)
        present(events::ClipboardRejected{static_cast<std::int64_t>(payload.size()), clipboardLimit});
    // A receipt is built for every incoming clipboard, accepted or not, so the sender can learn
    // the outcome either way.
    const ClipboardReceipt receipt = ClipboardReceipt::forText(payload, accepted);
    {
        // Kept until the technician's side says it takes receipts; only the latest waits.
        std::lock_guard lk(lock_);
        if (!peerSupportsClipboardAck_) {
            // A newer clipboard overwrites an older parked receipt. handleStats sends the parked
            // one once the peer announces receipt support.
            pendingIncomingReceipt_ = receipt;
            return;
        }
    }
    try {
        // Send failures are swallowed: the clipboard has already been handled, and a lost receipt
        // only leaves the other side without confirmation.
        tunnel_->sendSecure(MsgType::clipboardAck, 0, receipt.wireBytes());
    } catch (const std::exception&) {
    }
}

void AgentRuntime::handleClipboardAck(ByteView payload) {
    ClipboardReceipt receipt;
    try {
        receipt = ClipboardReceipt::fromWire(payload);
    } catch (const ProtoError& e) {
        // A malformed receipt is reported as an ignored frame and changes nothing.
        inputFailed(MsgType::clipboardAck, e);
        return;
    }
    {
        std::lock_guard lk(lock_);
        // Only a receipt whose digest matches the pending one counts; stale or unknown receipts
        // are dropped silently. Resetting the digest makes a second identical receipt fall into
        // that case too.
        if (!pendingClipboardDigest_ || *pendingClipboardDigest_ != receipt.digest) return;
        pendingClipboardDigest_.reset();
    }
    present(events::ClipboardReceiptReceived{receipt.accepted});
}

// ---- Collaboration ----

void AgentRuntime::handleCollaboration(ByteView payload) {
    CollaborationMessage message;
    try {
        // Malformed collaboration messages are dropped without an event or receipt, unlike the
        // other frame types.
        message = CollaborationMessage::decode(payload);
    } catch (const CollaborationError&) {
        return;
    }
    const TimePoint now = uptime();
    bool allowed, available;
    std::optional<DisplayInfo> display;
    std::int64_t current;
    {
        std::lock_guard lk(lock_);
        // The admission check is made for every decoded message, before availability is known. A
        // refused message is dropped below with no receipt at all.
        allowed = collaborationIncoming_.allow(now);
        // Collaboration needs the relay to forward it, the local setting to be on, and the peer's
        // announcement recorded by handleStats.
        available = relaySupportsCollaboration_ && collaborationEnabled_ && peerSupportsCollaboration_;
        // An id that matches no known display leaves display empty; a message without a display id
        // skips the search.
        if (message.display) {
            for (const auto& d : displays_)
                if (d.id == *message.display) {
                    display = d;
                    break;
                }
        }
        current = currentDisplay_.id;
    }
    if (!allowed) return;
    if (!available) {
        // Receipts are never answered with receipts, so the two sides cannot bounce receipts back
        // and forth.
        if (message.kind != "receipt") sendReceipt(message, false);
        return;
    }
    // Marks go only on the real display being shared, never on all screens at once.
    if (message.kind == "marker" && !(display && *message.display == current)) return;
    present(events::CollaborationMessageReceived{message, display});
    // Each shown message other than a receipt is answered with a positive receipt carrying its id.
    if (message.kind != "receipt") sendReceipt(message, true);
}

// Receipts are best-effort: send errors are swallowed.
void AgentRuntime::sendReceipt(const CollaborationMessage& incoming, bool accepted) {
    try {
        tunnel_->sendSecure(MsgType::collaboration, 0, CollaborationMessage::receipt(incoming.id, accepted).encoded());
    } catch (const std::exception&) {
    }
}

// ---- Quality and capabilities ----

void AgentRuntime::handleQuality(ByteView payload) {
    SetQualityPayload quality;
    try {
        // A console asks only for its quality levels; anything outside their span (a negative
        // rate, one that leaves no time between frames) is held to it.
        quality = QualityController::withinLevels(ProtoJSON::decode<SetQualityPayload>(payload));
    } catch (const ProtoJSONError& e) {
        // An undecodable quality request is reported as an ignored frame and leaves the current
        // limits unchanged.
        inputFailed(MsgType::setQuality, e);
        return;
    }
    std::shared_ptr<H264Encoder> encoder;
    {
        std::lock_guard lk(lock_);
        // The clamped limits are stored for later starts, since startCapture reads maxFPS_ and
        // maxBitrate_. They are applied to the current decimator here and to the running encoder
        // below, outside the lock.
        maxBitrate_ = quality.maxBitrate;
        maxFPS_ = quality.maxFPS;
        decimator_.setMaxFPS(quality.maxFPS);
        encoder = encoder_;
    }
    if (encoder) encoder->update(quality.maxBitrate, quality.maxFPS);
    // The event reports the limits after withinLevels, not the raw request.
    present(events::QualityAdjusted{quality.maxBitrate, quality.maxFPS});
}

void AgentRuntime::handleStats(ByteView payload) {
    StatsPayload stats;
    try {
        stats = ProtoJSON::decode<StatsPayload>(payload);
    } catch (const ProtoJSONError&) {
        // Stats that fail to decode are ignored silently.
        return;
    }
    if (stats.announcesCollaboration()) {
        bool newlyAvailable = false;
        {
            // Only when the relay forwards collaboration; announced once per connection.
            std::lock_guard lk(lock_);
            // std::exchange returns the previous flag, so newlyAvailable is true only on the first
            // announcement. Without relay support the peer's announcement is not recorded at all.
            if (relaySupportsCollaboration_) newlyAvailable = !std::exchange(peerSupportsCollaboration_, true);
        }
        if (newlyAvailable) present(events::CollaborationAvailable{});
    }
    if (stats.announcesClipboardAck()) {
        std::optional<ClipboardReceipt> waiting;
        {
            std::lock_guard lk(lock_);
            peerSupportsClipboardAck_ = true;
            // Taking the parked receipt out under the lock means a repeated announcement finds
            // nothing left and sends it only once.
            waiting = std::exchange(pendingIncomingReceipt_, std::nullopt);
        }
        if (waiting) {
            try {
                // Send errors are swallowed here, as on the direct receipt path.
                tunnel_->sendSecure(MsgType::clipboardAck, 0, waiting->wireBytes());
            } catch (const std::exception&) {
            }
        }
    }
}

}  // namespace aidra
