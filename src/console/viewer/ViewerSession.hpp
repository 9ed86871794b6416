#pragma once
// The technician's side of one remote session: it asks for the grant, derives the session
// keys and the four words, opens the relay connection, checks the relay's peer announcement
// against the grant and the host's identity against the pinned key, waits for the client's
// consent (the first media), carries the technician's pointer, keys, clipboard text and
// collaboration messages sealed to the host, keeps the link alive, and ends exactly once.
// One object serves one attempt and is never restarted.
//
//   auto session = aidra::ViewerSession::make(aidra::SessionKind::enrolled(hostID, false), endpoint, {
//       .pins = pins, .obtainGrant = grant, .makeTransport = aidra::WebSocketTransport::factory(),
//       .pingClock = std::make_shared<aidra::SystemKeepAliveClock>(),
//       .statsClock = std::make_shared<aidra::SystemKeepAliveClock>(),
//       .executor = aidra::SerialQueue::make(aidra::ViewerSession::queueLabel()), .callbacks = mainThread});
//   session->setHandlers(handlers);
//   session->setMediaSinks(sinks);
//   session->setQuality(aidra::QualityMode::automatic);
//   session->start();
//
// Threads. Every public operation returns at once and only posts its work to the session's
// executor, where all state lives; the caller-side checks of sendClipboard, selectDisplay and
// sendCollaboration read only their arguments. Posted operations keep the session alive until
// they ran; timers, clock ticks and connection events hold it weakly; the grant request holds
// it until it answers. Destruction, which may happen on any thread, only stops the clocks,
// cancels the timers and the connection.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "console/service/ServerEndpoint.hpp"
#include "console/viewer/ClipboardRefusal.hpp"
#include "console/viewer/GrantRequest.hpp"
#include "console/viewer/PinStore.hpp"
#include "console/viewer/SessionKind.hpp"
#include "console/viewer/ViewerEnding.hpp"
#include "console/viewer/ViewerObservers.hpp"
#include "console/viewer/ViewerPeerPayload.hpp"
#include "core/channel/SealedChannel.hpp"
#include "core/crypto/Keypair.hpp"
#include "core/crypto/Sha256.hpp"
#include "core/dispatch/Executor.hpp"
#include "core/session/ClipboardReceipt.hpp"
#include "core/session/CollaborationMessage.hpp"
#include "core/session/KeyEvent.hpp"
#include "core/session/PointerEvent.hpp"
#include "core/session/QualityController.hpp"
#include "core/session/QualityMode.hpp"
#include "core/session/SetQualityPayload.hpp"
#include "core/transport/KeepAliveClock.hpp"
#include "core/transport/TunnelTransport.hpp"

namespace aidra {

class ViewerSession : public std::enable_shared_from_this<ViewerSession> {
    struct Token {};

public:
    static constexpr std::chrono::seconds pingInterval{15};
    static constexpr std::chrono::seconds statsInterval{1};
    static constexpr std::chrono::seconds silenceLimit = linkSilenceLimit;
    static constexpr std::chrono::seconds pairingDeadline{20};
    static constexpr std::chrono::seconds clipboardDeadline{5};
    static constexpr std::size_t clipboardLimit = 262'144;
    static constexpr std::size_t peerNameLimit = 64;
    static constexpr std::size_t maxDisplays = 16;
    static constexpr std::size_t maxUncertainClipboardTexts = 32;
    static constexpr int junkLoggedOneByOne = 5;
    static constexpr int junkLimit = 65;

    // What the owner gives. The session's executor is its own serial one; its clock times
    // every deadline, the silence limit and the statistics.
    struct Services {
        std::shared_ptr<const PinStore> pins;  // none: nothing is pinned (ceremony)
        GrantFunction obtainGrant;
        TransportFactory makeTransport;
        std::shared_ptr<KeepAliveClock> pingClock;
        std::shared_ptr<KeepAliveClock> statsClock;
        ExecutorRef executor;   // the session's own serial executor
        ExecutorRef callbacks;  // where every observer runs (the interface's main thread)
        ChannelLimits limits;
    };

    // AppIdentifierPrefix + ".aidra.console.session": the label of the executor the owner makes.
    static std::string queueLabel();

    // Idle; nothing starts. Throws std::invalid_argument when a service is missing.
    static std::shared_ptr<ViewerSession> make(SessionKind kind, ServerEndpoint endpoint, Services services);
    ViewerSession(Token, SessionKind kind, ServerEndpoint endpoint, Services services);
    ~ViewerSession();
    ViewerSession(const ViewerSession&) = delete;
    ViewerSession& operator=(const ViewerSession&) = delete;

    const SessionKind& kind() const noexcept { return kind_; }

    // Set once by the owner before start; later replacements apply to later calls.
    void setHandlers(ViewerHandlers handlers);
    void setMediaSinks(ViewerMediaSinks sinks);

    // From idle only: key pair, then the grant request.
    void start();
    // The technician ends or cancels the session.
    void stop();

    // While live; a button press cancels a pending paste.
    void sendPointer(PointerEvent event);
    // While live; keys held down are remembered and released on focus loss and stop.
    void sendKey(KeyEvent event);
    // Cancels a pending paste and releases the held keys.
    void focusLost();
    // Throws ClipboardRefusal for an empty text or one above 262,144 bytes; the transfer
    // waits for the host's receipt, then presses command-V there when `paste`.
    void sendClipboard(std::string text, bool paste);
    // While live; indexes outside 0 to 255 are ignored.
    void selectDisplay(std::int64_t index);
    void setQuality(QualityMode mode);
    void setBackground(bool background);
    // Once the peer is known, not in a ceremony.
    void requestKeyframe();
    // Within 30 messages per 10 s, while live and the host takes collaboration. The
    // completion runs on the callback executor: true once the message went to the
    // connection, false when it was refused; never when the session is gone first.
    void sendCollaboration(CollaborationMessage message, std::function<void(bool)> completion);

private:
    using Digest = Sha256::Digest;

    // Runs work(*this) on the executor; the posted work keeps the session alive.
    template <class F>
    void post(F&& work);
    // Weak: nothing runs once the session is gone.
    template <class F>
    std::function<void()> weakly(F&& work);
    // Calls one observer, on the callback executor, with the handlers of this moment.
    template <class F>
    void notify(F&& call);
    void log(std::string line);
    bool ended() const noexcept { return phase_.isEnded(); }
    bool live() const noexcept { return phase_.isLive(); }
    void setPhase(SessionPhase phase);

    // Lifecycle.
    void doStart();
    void grantAnswered(const ServiceResult<SessionGrant>& result, const Keypair& keypair);
    void grantReceived(const SessionGrant& grant, const Keypair& keypair);
    void grantFailed(const ServiceFailure& failure);
    void openChannel(const std::string& url);
    void pairingTimedOut();
    void doStop();
    void transportClosed(std::optional<int> code, std::optional<std::string> reason);
    void closeWith(ViewerEnding ending, CloseCode code);
    void finish(ViewerEnding ending);

    // Inbound.
    SealedChannel::Events channelEvents();
    void channelFailed(const ChannelFault& fault);
    void handleClear(const Frame::View& frame);
    void handlePeer(ByteView payload);
    bool acceptPeer(const ViewerPeerPayload& peer);
    void handleSealed(MsgType type, ByteView plaintext);
    void handleMedia(MsgType type, ByteView plaintext);
    void handleRemoteClipboard(ByteView plaintext);
    void handleClipboardAck(ByteView plaintext);
    void handleCollaboration(ByteView plaintext);
    void handleHostStats(ByteView plaintext);
    void handleHostIdentity(ByteView plaintext);
    void markLive();
    void noteJunk(const std::string& reason);
    void protocolViolation(std::string_view detail, bool beforeConsent);

    // Outbound.
    void sendSecure(MsgType type, ByteView payload);
    void sendReceipt(const ClipboardReceipt& receipt);
    void doSendPointer(const PointerEvent& event);
    void doSendKey(const KeyEvent& event);
    void releasePressedKeys();
    void doSelectDisplay(std::uint8_t index);
    void doSendClipboard(const Bytes& text, bool paste);
    void clipboardTimedOut(const Digest& digest);
    void cancelPendingPaste(std::optional<std::string> reason);
    void doSendCollaboration(const CollaborationMessage& message, const Bytes& encoded,
                             const std::function<void(bool)>& completion);
    void complete(const std::function<void(bool)>& completion, bool outcome);
    void sendFailed(const TransportFailure& failure);
    // The text with the relay ticket taken out: it is a bearer credential.
    std::string withoutTicket(std::string text) const;

    // Keep-alive, statistics and quality.
    void startClocks();
    void pingTick();
    void statsTick();
    void updateQuality(std::int64_t dropped, Seconds elapsed);
    DecoderCounters decoderCounters() const;
    std::shared_ptr<const ViewerMediaSinks> mediaSinks() const;

    // Fixed at construction.
    const SessionKind kind_;
    const ServerEndpoint endpoint_;
    const std::shared_ptr<const PinStore> pins_;
    const GrantFunction obtainGrant_;
    const TransportFactory makeTransport_;
    const std::shared_ptr<KeepAliveClock> pingClock_;
    const std::shared_ptr<KeepAliveClock> statsClock_;
    const ExecutorRef executor_;
    const ExecutorRef callbacks_;
    const ChannelLimits limits_;
    const std::shared_ptr<PingBook> pings_;

    // Replaced by the owner, read on the executor.
    mutable std::mutex ownerLock_;
    std::shared_ptr<const ViewerHandlers> handlers_;
    std::shared_ptr<const ViewerMediaSinks> media_;

    // The executor's alone from here on.
    SessionPhase phase_ = SessionPhase::idle();
    std::optional<SessionGrant> grant_;
    std::shared_ptr<SessionKeys> keys_;
    std::shared_ptr<SealedChannel> channel_;
    bool peerSeen_ = false;
    bool closingByOperator_ = false;
    bool announcementSeen_ = false;
    int junk_ = 0;
    std::shared_ptr<Timer> pairingTimer_;

    std::optional<std::int64_t> rttMS_;
    TimePoint windowStart_{};
    std::int64_t windowBytesStart_ = 0;  // the channel's received bytes when the window began
    std::int64_t lastDecoded_ = 0;
    std::int64_t lastDropped_ = 0;
    QualityController quality_;
    bool qualityEnabled_ = false;
    bool background_ = false;
    std::optional<SetQualityPayload> lastQuality_;

    std::map<std::string, KeyEvent::Modifiers> pressedKeys_;
    std::optional<Digest> pendingClipboardDigest_;
    bool pendingClipboardPaste_ = false;
    std::shared_ptr<Timer> clipboardTimer_;
    std::set<Digest> uncertainClipboardDigests_;
    std::optional<ClipboardReceipt> pendingIncomingReceipt_;

    bool relaySupportsCollaboration_ = false;
    bool peerSupportsCollaboration_ = false;
    bool peerSupportsClipboardAck_ = false;
    CollaborationBudget collaborationIncoming_;
    CollaborationBudget collaborationOutgoing_;
};

template <class F>
void ViewerSession::post(F&& work) {
    executor_->post([self = shared_from_this(), work = std::forward<F>(work)]() mutable { work(*self); });
}

template <class F>
std::function<void()> ViewerSession::weakly(F&& work) {
    return [weak = weak_from_this(), work = std::forward<F>(work)]() mutable {
        if (auto self = weak.lock()) work(*self);
    };
}

template <class F>
void ViewerSession::notify(F&& call) {
    std::shared_ptr<const ViewerHandlers> handlers;
    {
        std::lock_guard lk(ownerLock_);
        handlers = handlers_;
    }
    callbacks_->post([handlers = std::move(handlers), call = std::forward<F>(call)]() mutable { call(*handlers); });
}

}  // namespace aidra
