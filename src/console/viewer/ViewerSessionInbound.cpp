// The receiving half: the channel's events, the peer announcement, every opened frame,
// the consent on the first media and the junk counter.
#include <algorithm>
#include <cmath>

#include "core/text/RelayText.hpp"
#include "console/viewer/HostVerification.hpp"
#include "console/viewer/ViewerSession.hpp"
#include "core/crypto/Uuid.hpp"
#include "core/identity/EnrolmentMessages.hpp"
#include "core/l10n/AidraLocalization.hpp"
#include "core/proto/Base64URL.hpp"
#include "core/session/ClipboardText.hpp"
#include "core/session/CloseReason.hpp"
#include "core/session/MediaConfigPayload.hpp"
#include "core/session/StatsPayload.hpp"
#include "core/session/VideoSample.hpp"
#include "core/text/TextChecks.hpp"

namespace aidra {

namespace {

// A WebSocket close frame holds at most 123 bytes of reason.
constexpr std::size_t closeReasonLimit = 123;

std::string typeName(MsgType type) { return std::string(toString(type)); }

// The provider as the observers see it: every text cleaned.
ProviderBrand cleaned(ProviderBrand p) {
    // Each text is cut to its own ProviderBrand limit. Observers receive the brand only through
    // this function, while the decoded payload keeps the peer's raw text.
    p.name = RelayText::sanitize(p.name, ProviderBrand::nameLimit);
    p.supportEmail = RelayText::sanitize(p.supportEmail, ProviderBrand::supportEmailLimit);
    p.supportURL = RelayText::sanitize(p.supportURL, ProviderBrand::supportURLLimit);
    return p;
}

}  // namespace

SealedChannel::Events ViewerSession::channelEvents() {
    // Each event runs on the executor; none once the session is gone or has ended.
    auto on = [weak = weak_from_this()](auto handler) {
        return [weak, handler](auto&&... args) {
            auto self = weak.lock();
            if (self && !self->ended()) handler(*self, args...);
        };
    };
    SealedChannel::Events e;
    e.clear = on([](ViewerSession& s, const Frame::View& f) { s.handleClear(f); });
    // The one-byte argument is dropped, because handleSealed dispatches on the type alone.
    e.sealed = on([](ViewerSession& s, MsgType t, std::uint8_t, ByteView p) { s.handleSealed(t, p); });
    // A text WebSocket message counts as junk; it does not end the session by itself.
    e.text = on([](ViewerSession& s) { s.noteJunk(tr("message texte reçu du relais : le protocole est binaire")); });
    e.oddPing = on([](ViewerSession& s, std::size_t length) {
        s.noteJunk(tr("PING hors gabarit ({0} octets, 8 attendus)", {std::to_string(length)}));
    });
    e.roundTrip = on([](ViewerSession& s, Duration rtt) {
        // The round trip is rounded to whole milliseconds: 12.6 ms becomes 13.
        s.rttMS_ = std::llround(std::chrono::duration<double, std::milli>(rtt).count());
    });
    e.failure = on([](ViewerSession& s, const ChannelFault& f) { s.channelFailed(f); });
    e.sendFailed = on([](ViewerSession& s, const TransportFailure& f) { s.sendFailed(f); });
    return e;
}

void ViewerSession::channelFailed(const ChannelFault& fault) {
    // Closes, transport failures and unread far ends all go through transportClosed. Malformed
    // frames, frames sealed too early and replayed frames end as protocol violations. A sealed
    // frame that fails to open for any other reason ends as an authentication failure.
    std::visit(
        [&](const auto& f) {
            using F = std::decay_t<decltype(f)>;
            if constexpr (std::is_same_v<F, PeerClosed>) {
                // The reason is the relay's text: kept only cleaned, and none when nothing is left.
                std::optional<std::string> reason;
                if (f.reason) reason = RelayText::sanitize(*f.reason, closeReasonLimit);
                // A reason that sanitizes to nothing counts as none, and code 0 counts as no code.
                // With no peer seen, transportClosed then treats the close as a refused claim.
                if (reason && reason->empty()) reason.reset();
                transportClosed(f.code != 0 ? std::optional<int>(f.code) : std::nullopt, std::move(reason));
            } else if constexpr (std::is_same_v<F, TransportFailure>) {
                transportClosed(std::nullopt, std::nullopt);
            } else if constexpr (std::is_same_v<F, MalformedFrame>) {
                // !live() tells the ending whether the client had already consented.
                protocolViolation(tr("trame mal cadrée : {0}", {f.error.description()}), !live());
            } else if constexpr (std::is_same_v<F, SealedBeforeKeys>) {
                protocolViolation(tr("trame chiffrée avant l’appariement"), true);
            } else if constexpr (std::is_same_v<F, UnopenedFrame>) {
                if (f.error.kind() == ProtoError::Kind::replayedSequence)
                    protocolViolation(tr("trame rejouée ({0})", {typeName(f.type)}), !live());
                else closeWith(ViewerEnding::authenticationFailed(!live()), closeReason::code(CloseReason::protocolError));
            } else {
                // The far end stopped reading and the channel gave up on it: a link lost.
                transportClosed(std::nullopt, std::nullopt);
            }
        },
        fault);
}

void ViewerSession::protocolViolation(std::string_view detail, bool beforeConsent) {
    closeWith(ViewerEnding::protocolViolation(detail, beforeConsent), closeReason::code(CloseReason::protocolError));
}

void ViewerSession::noteJunk(const std::string& reason) {
    // With 5 and 65 as the limits: junk 1 to 5 is logged item by item, the 6th logs once that item
    // logging stops, 7 to 64 pass silently, and the 65th ends the session.
    ++junk_;
    if (junk_ <= junkLoggedOneByOne) log(tr("Trame ignorée : {0}.", {reason}));
    else if (junk_ == junkLoggedOneByOne + 1)
        log(tr("D’autres trames inutiles arrivent : elles ne sont plus journalisées une à une."));
    if (junk_ >= junkLimit) protocolViolation(tr("trop de trames inutiles ({0})", {std::to_string(junk_)}), !live());
}

// ---- Clear frames and the peer announcement ----

void ViewerSession::handleClear(const Frame::View& frame) {
    // Only the peer announcement may arrive in clear; every other clear type is junk.
    if (frame.msgType == MsgType::peer) return handlePeer(frame.payload);
    noteJunk(tr("trame en clair inattendue ({0})", {typeName(frame.msgType)}));
}

void ViewerSession::handlePeer(ByteView payload) {
    // A second announcement on the same connection ends the session, whatever phase it is in.
    if (peerSeen_) return protocolViolation(tr("second PEER sur la même connexion"), !live());
    // peerSeen_ is set and the pairing timer dropped before decoding. An unreadable announcement
    // therefore never also times out; it ends the session as a violation instead.
    peerSeen_ = true;
    if (pairingTimer_) pairingTimer_->cancel();
    pairingTimer_.reset();
    ViewerPeerPayload peer;
    try {
        peer = ViewerPeerPayload::decode(payload);
    } catch (const std::exception&) {
        return protocolViolation(tr("PEER illisible"), true);
    }
    if (!acceptPeer(peer)) return;
    // The channel receives the keys only after acceptPeer returned true.
    channel_->setKeys(keys_);
    setPhase(SessionPhase::awaitingConsent());
    // A ceremony carries no video, so only other kinds ask for a keyframe right away.
    if (!kind_.isCeremony()) sendSecure(MsgType::reqKeyframe, {});
    // The statistics window starts here, from the channel's received bytes and the decoder's
    // counters, so later figures are measured from pairing.
    windowStart_ = executor_->now();
    windowBytesStart_ = channel_->statistics().bytesReceived;
    const DecoderCounters counters = decoderCounters();
    lastDecoded_ = counters.decoded;
    lastDropped_ = counters.dropped;
    startClocks();
    // One ping goes out immediately rather than after the first interval.
    pingTick();
}

// The announcement against the grant, then the host's identity; false when it ended the session.
bool ViewerSession::acceptPeer(const ViewerPeerPayload& peer) {
    // The session id is compared as UUID bytes, and the key after base64url decoding. A missing
    // grant, or a value that does not read, counts as a mismatch.
    const auto announcedID = uuidBytes(peer.sessionID);
    const auto announcedKey = Base64URL::decode(peer.pubkey);
    if (!grant_ || !announcedID || announcedID != uuidBytes(grant_->sessionID) || !announcedKey ||
        *announcedKey != grant_->agentPublicKey) {
        closeWith(ViewerEnding::announcedKeyMismatch(), closeReason::code(CloseReason::protocolError));
        return false;
    }
    // The provider is cleaned before it is reported. An absent provider is still reported, as
    // nullopt.
    notify([provider = peer.provider ? std::optional(cleaned(*peer.provider)) : std::nullopt](const ViewerHandlers& h) {
        if (h.provider) h.provider(provider);
    });
    relaySupportsCollaboration_ = peer.relayForwardsCollaboration();
    // The session counts as forced if either the relay or the session kind says so.
    const bool forced = peer.forced.value_or(false) || kind_.isForced();
    notify([name = RelayText::name(peer.operatorName, tr("(nom non communiqué)")), forced](const ViewerHandlers& h) {
        if (h.peer) h.peer(name, forced);
    });
    std::vector<DisplayDescriptor> displays;
    if (peer.displays) {
        const auto& all = *peer.displays;
        // At most 16 entries are looked at. An entry whose id lies outside 0 to 255 cannot be
        // selected as one byte, so it is skipped without freeing a slot: 20 entries with one bad
        // id among the first 16 keep 15.
        for (std::size_t i = 0; i < std::min(all.size(), maxDisplays); ++i) {
            if (all[i].id < 0 || all[i].id > 255) continue;
            DisplayDescriptor d = all[i];
            d.name = RelayText::sanitize(d.name, RelayText::nameLimit);
            displays.push_back(std::move(d));
        }
    }
    notify([displays = std::move(displays)](const ViewerHandlers& h) {
        if (h.displays) h.displays(displays);
    });
    // The host check runs only for kinds that name a host. Its journal is logged and its verdict
    // reported even when it accepts.
    if (const auto hostID = kind_.hostID()) {
        const HostCheck check = HostVerification::check(peer, *hostID, grant_->agentPublicKey, pins_.get());
        for (auto& line : check.journal()) log(std::move(line));
        notify([verdict = check.verdict](const ViewerHandlers& h) {
            if (h.verdict) h.verdict(verdict);
        });
        if (check.verdict.isRefusal()) {
            // The client is never asked: the connection ends before any consent.
            closeWith(ViewerEnding::hostIdentity(check.verdict), 1000);
            return false;
        }
    }
    return true;
}

// ---- Sealed frames ----

void ViewerSession::handleSealed(MsgType type, ByteView plaintext) {
    switch (type) {
        case MsgType::mediaConfig:
        // Both frame types mark the session live, so whichever decodes first counts as the
        // client's consent.
        case MsgType::video: return handleMedia(type, plaintext);
        case MsgType::clipboard: return handleRemoteClipboard(plaintext);
        case MsgType::hostIdentity: return handleHostIdentity(plaintext);
        case MsgType::clipboardAck: return handleClipboardAck(plaintext);
        case MsgType::collaboration: return handleCollaboration(plaintext);
        case MsgType::stats: return handleHostStats(plaintext);
        default: return noteJunk(tr("trame chiffrée inattendue ({0})", {typeName(type)}));
    }
}

void ViewerSession::handleMedia(MsgType type, ByteView plaintext) {
    if (type == MsgType::mediaConfig) {
        if (kind_.isCeremony()) return noteJunk(tr("configuration vidéo pendant un rattachement"));
        MediaConfigPayload config;
        try {
            config = ProtoJSON::decode<MediaConfigPayload>(plaintext);
        } catch (const std::exception&) {
            return noteJunk(tr("configuration vidéo illisible"));
        }
        // markLive comes after a successful decode, so an unreadable frame never counts as
        // consent.
        markLive();
        if (const auto sinks = mediaSinks(); sinks->configure) sinks->configure(config);
        return;
    }
    if (kind_.isCeremony()) return noteJunk(tr("image pendant un rattachement"));
    VideoSample sample;
    try {
        sample = VideoSample::decode(plaintext);
    } catch (const std::exception&) {
        return noteJunk(tr("image illisible"));
    }
    markLive();
    if (const auto sinks = mediaSinks(); sinks->video) sinks->video(std::move(sample));
}

void ViewerSession::markLive() {
    // Only the step out of awaitingConsent goes live; later media leave the phase as it is.
    if (phase_.kind() != SessionPhase::Case::awaitingConsent) return;
    setPhase(SessionPhase::live());
    log(tr("Le client a accepté : le partage démarre."));
}

void ViewerSession::handleRemoteClipboard(ByteView plaintext) {
    if (!live()) return noteJunk(tr("presse-papiers avant l’accord du client"));
    const bool accepted = ClipboardText::isAcceptable(plaintext);
    if (accepted) {
        notify([text = std::string(plaintext.begin(), plaintext.end())](const ViewerHandlers& h) {
            if (h.remoteClipboard) h.remoteClipboard(text);
        });
    }
    // A receipt is built for refused text too, so the host can learn of the refusal.
    const ClipboardReceipt receipt = ClipboardReceipt::forText(plaintext, accepted);
    if (!accepted) log(tr("Presse-papiers du poste ignoré : texte vide, invalide ou supérieur à 256 Kio."));
    // Until the host's statistics show that it takes receipts, each new receipt replaces the one
    // held back. handleHostStats sends the held receipt once that support appears.
    if (peerSupportsClipboardAck_) sendReceipt(receipt);
    else pendingIncomingReceipt_ = receipt;  // only the latest waits for the host to take receipts
}

void ViewerSession::handleClipboardAck(ByteView plaintext) {
    std::optional<ClipboardReceipt> receipt;
    // The ack is read only while live with a transfer pending. Otherwise, or when it does not
    // parse, receipt stays empty and the frame counts as junk.
    if (live() && pendingClipboardDigest_) {
        try {
            receipt = ClipboardReceipt::fromWire(plaintext);
        } catch (const ProtoError&) {
        }
    }
    // An ack whose digest does not match the pending one, such as an ack for an older transfer, is
    // junk as well.
    if (!receipt || receipt->digest != *pendingClipboardDigest_)
        return noteJunk(tr("accusé de presse-papiers inattendu"));
    // The paste flag is read before cancelPendingPaste clears it.
    const bool paste = pendingClipboardPaste_;
    cancelPendingPaste(std::nullopt);
    // Command-V goes out as a press and a release, and only when the host accepted the text.
    if (receipt->accepted && paste) {
        sendSecure(MsgType::key, KeyEvent{true, KeyEvent::command, "KeyV"}.encoded());
        sendSecure(MsgType::key, KeyEvent{false, KeyEvent::command, "KeyV"}.encoded());
    }
    notify([accepted = receipt->accepted](const ViewerHandlers& h) {
        if (h.clipboardReceipt) h.clipboardReceipt(accepted);
    });
}

void ViewerSession::handleCollaboration(ByteView plaintext) {
    // Dropped without a word: not available, unreadable, or over the budget.
    if (!live() || !peerSupportsCollaboration_) return;
    CollaborationMessage message;
    try {
        message = CollaborationMessage::decode(plaintext);
    } catch (const CollaborationError&) {
        return;
    }
    // The incoming budget is spent only by messages that decoded.
    if (!collaborationIncoming_.allow(executor_->now())) return;
    // A marker still gets a receipt, marked false, while a receipt gets none back, so receipts are
    // never answered.
    if (message.kind == "marker") {
        // Pointer marks are the console's to place, not the host's: refused, not shown.
    } else {
        notify([message](const ViewerHandlers& h) {
            if (h.collaboration) h.collaboration(message, false);
        });
        if (message.kind == "receipt") return;
    }
    try {
        // A receipt that cannot be built is dropped without a word.
        sendSecure(MsgType::collaboration, CollaborationMessage::receipt(message.id, message.kind != "marker").encoded());
    } catch (const CollaborationError&) {
    }
}

void ViewerSession::handleHostStats(ByteView plaintext) {
    StatsPayload stats;
    try {
        stats = ProtoJSON::decode<StatsPayload>(plaintext);
    } catch (const std::exception&) {
        // Unreadable statistics are ignored and not counted as junk.
        return;
    }
    // Collaboration needs both the relay and the host. It is announced once, the first time both
    // are true.
    if (stats.announcesCollaboration() && relaySupportsCollaboration_ && !peerSupportsCollaboration_) {
        peerSupportsCollaboration_ = true;
        notify([](const ViewerHandlers& h) {
            if (h.collaborationAvailable) h.collaborationAvailable(true);
        });
    }
    if (stats.announcesClipboardAck()) {
        peerSupportsClipboardAck_ = true;
        // exchange empties the held receipt, so it is sent only once.
        if (pendingIncomingReceipt_) sendReceipt(*std::exchange(pendingIncomingReceipt_, std::nullopt));
    }
}

void ViewerSession::handleHostIdentity(ByteView plaintext) {
    auto announce = [this](HostAnnouncement a) {
        notify([a = std::move(a)](const ViewerHandlers& h) {
            if (h.announcement) h.announcement(a);
        });
    };
    // Outside a ceremony the announcement is refused and reported, but the session goes on.
    if (!kind_.isCeremony()) {
        log(tr("⚠ annonce d’identité reçue HORS rattachement : ignorée."));
        return announce(HostAnnouncement::refused(tr("annonce d’identité reçue hors rattachement")));
    }
    // A ceremony accepts one announcement. The flag is set before decoding, so a second one ends
    // the session even when the first was malformed.
    if (announcementSeen_)
        return protocolViolation(tr("seconde annonce d’identité pendant le même rattachement"), true);
    announcementSeen_ = true;
    std::optional<HostIdentityAnnouncement> record;
    try {
        record = ProtoJSON::decode<HostIdentityAnnouncement>(plaintext);
    } catch (const std::exception&) {
    }
    // If the record does not decode, or its host id does not normalise, hostID stays empty and the
    // check below refuses it.
    std::optional<std::string> hostID = record ? lowercaseUUID(record->hostID) : std::nullopt;
    std::optional<Bytes> identity;
    // 43 base64url characters without padding encode 32 bytes. The decoded length must still match
    // PinStore::identityLength below.
    if (hostID && record->identity.size() == 43 && !textChecks::containsNonBase64URLCharacter(record->identity))
        identity = Base64URL::decode(record->identity);
    if (!identity || identity->size() != PinStore::identityLength) {
        log(tr("⚠ annonce d’identité mal formée : rien ne sera épinglé."));
        return announce(HostAnnouncement::refused(tr("annonce d’identité mal formée")));
    }
    log(tr("Le poste annonce sa clé d’identité : elle attend la confirmation des quatre mots."));
    announce(HostAnnouncement::announced(std::move(*hostID), std::move(*identity)));
}

}  // namespace aidra
