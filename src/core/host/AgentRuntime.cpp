// The runtime's construction, hello, announcements, consent, public operations and endings.
#include "core/host/AgentRuntime.hpp"

#include <stdexcept>

#include "aidra/BuildConfig.hpp"
#include "core/clipboard/ClipboardTransferError.hpp"
#include "core/crypto/Keypair.hpp"
#include "core/l10n/AidraLocalization.hpp"

namespace aidra {
namespace {

template <class T>
T required(T value, const char* what) {
    if (!value) throw std::invalid_argument(std::string("AgentRuntime: no ") + what);
    return value;
}

std::vector<DisplayInfo> nonEmpty(std::vector<DisplayInfo> displays) {
    if (displays.empty()) throw std::invalid_argument("AgentRuntime: no display to share");
    return displays;
}

DisplayInfo initialDisplay(const std::vector<DisplayInfo>& displays, const std::optional<MosaicLayout>& mosaic,
                           std::int64_t id) {
    for (const auto& d : displays)
        if (d.id == id) return d;
    if (id == MosaicLayout::virtualDisplayID && mosaic) return mosaic->displayInfo();
    return displays.front();
}

std::vector<DisplayDescriptor> descriptorsOf(const std::vector<DisplayInfo>& displays,
                                             const std::optional<MosaicLayout>& mosaic) {
    std::vector<DisplayDescriptor> out;
    for (const auto& d : displays) out.push_back(d.descriptor());
    if (mosaic) out.push_back(mosaic->descriptor());
    return out;
}

PointerGeometry geometryOf(const DisplayInfo& d) { return {d.pointWidth, d.pointHeight, d.originX, d.originY}; }

}  // namespace

std::string AgentRuntime::statsQueueLabel() { return std::string(build::kAppIdentifierPrefix) + ".aidra.stats"; }

AgentRuntime::MakeEncoder AgentRuntime::encoderFactory(H264BackendFactory openBackend) {
    return [openBackend = std::move(openBackend)](const H264Encoder::Settings& settings,
                                                  H264Encoder::SampleHandler onSample) {
        return std::make_shared<H264Encoder>(settings, std::move(onSample), openBackend);
    };
}

AgentRuntime::AgentRuntime(Token, Configuration c)
    : displays_(nonEmpty(std::move(c.displays))),
      mosaicLayout_(c.makeMosaic ? MosaicLayout::make(displays_, c.maxWidth) : std::nullopt),
      maxWidth_(c.maxWidth),
      makeEncoder_(required(std::move(c.makeEncoder), "encoder factory")),
      present_(std::move(c.present)),
      makeCapture_(required(std::move(c.makeCapture), "capture factory")),
      makeMosaic_(std::move(c.makeMosaic)),
      clipboard_(required(std::move(c.clipboard), "clipboard guard")),
      identity_(std::move(c.identity)),
      enrolmentCode_(std::move(c.enrolmentCode)),
      descriptors_(descriptorsOf(displays_, mosaicLayout_)),
      callbacks_(required(c.executors.callbacks, "callback executor")),
      tasks_(required(c.executors.tasks, "task executor")),
      currentDisplay_(initialDisplay(displays_, mosaicLayout_, c.initialDisplayID)),
      maxFPS_(c.maxFPS),
      maxBitrate_(c.maxBitrate),
      decimator_(c.maxFPS) {
    injector_ = required(required(c.makeInjector, "injector factory")(geometryOf(currentDisplay_)), "injector");
}

std::shared_ptr<AgentRuntime> AgentRuntime::make(Configuration c) {
    required(c.makeTransport, "transport factory");
    required(c.executors.keepAlive, "keep-alive executor");
    required(c.executors.stats, "statistics executor");
    // The policy is decided once, here: a host enrolled later does not reconnect.
    std::shared_ptr<RetryScheduler> scheduler;
    Backoff backoff = Backoff::standardHost();
    switch (c.reconnection.kind) {
        case Reconnection::Kind::custom:
            scheduler = c.reconnection.scheduler;
            backoff = c.reconnection.backoff;
            break;
        case Reconnection::Kind::automatic:
            if (c.identity && c.identity->state().isEnrolled())
                scheduler = std::make_shared<SystemRetryScheduler>(required(c.executors.retry, "retry executor"));
            break;
        case Reconnection::Kind::never: break;
    }
    AidraTunnel::Configuration t;
    t.url = c.url;
    t.makeTransport = c.makeTransport;
    t.keepAliveClock = c.keepAliveClock;
    t.retryScheduler = std::move(scheduler);
    t.backoff = std::move(backoff);
    t.executor = c.executors.keepAlive;
    t.callbackExecutor = c.executors.callbacks;
    const ExecutorRef statsQueue = c.executors.stats;

    auto runtime = std::make_shared<AgentRuntime>(Token{}, std::move(c));
    std::weak_ptr<AgentRuntime> weak = runtime;
    t.makeHello = [weak] {
        auto self = weak.lock();
        if (!self) throw std::runtime_error("the host session runtime is gone");
        return self->makeHello();
    };
    runtime->tunnel_ = AidraTunnel::make(std::move(t));
    std::weak_ptr<AidraTunnel> weakTunnel = runtime->tunnel_;
    runtime->stats_ = StatsReporter::make(statsQueue, [weakTunnel]() -> std::int64_t {
        auto tunnel = weakTunnel.lock();
        return tunnel ? tunnel->pendingSendBytes() : 0;
    });
    runtime->installCallbacks();
    return runtime;
}

AgentRuntime::~AgentRuntime() {
    if (stats_) stats_->stop();
    if (tunnel_) tunnel_->setCallbacks({});
    std::shared_ptr<MediaCapture> capture;
    std::shared_ptr<H264Encoder> encoder;
    {
        std::lock_guard lk(lock_);
        capture = std::move(capture_);
        encoder = std::move(encoder_);
    }
    if (encoder) encoder->close();
    if (capture) capture->stop();
}

void AgentRuntime::installCallbacks() {
    std::weak_ptr<AgentRuntime> weak = weak_from_this();
    auto with = [weak](auto handler) {
        return [weak, handler](auto&&... args) {
            if (auto self = weak.lock()) handler(*self, args...);
        };
    };
    AidraTunnel::Callbacks cb;
    cb.onSession = with([](AgentRuntime& r, const SessionPayload& p) { r.sessionAnnounced(p); });
    cb.onPeer = with([](AgentRuntime& r, const PeerPayload& p, const std::string& w) { r.peerAnnounced(p, w); });
    cb.onConsentGranted = with([](AgentRuntime& r) { r.consentGranted(); });
    cb.onSecureFrame = with([](AgentRuntime& r, MsgType t, std::uint8_t f, ByteView b) { r.handleSecureFrame(t, f, b); });
    cb.onRTT = with([](AgentRuntime& r, AidraTunnel::Milliseconds ms) { r.stats_->setRTT(ms); });
    cb.onClose = with([](AgentRuntime& r, const std::optional<TunnelFault>& f) { r.tunnelClosed(f); });
    cb.onDisconnected = with([](AgentRuntime& r, const std::optional<TunnelFault>& f, Seconds d) { r.linkLost(f, d); });
    cb.onReconnected = with([](AgentRuntime& r) { r.present(events::LinkRestored{}); });
    tunnel_->setCallbacks(std::move(cb));
    stats_->setOnSample(with([](AgentRuntime& r, const StatsPayload& payload) {
        try {
            r.tunnel_->sendJSON(MsgType::stats, payload);
        } catch (const std::exception&) {
            // Statistics before the keys exist or after the end are of no use to anyone.
        }
    }));
}

void AgentRuntime::present(const SessionEvent& event) const {
    if (present_) present_(event);
}

bool AgentRuntime::enrolled() const { return identity_ && identity_->state().isEnrolled(); }

// ---- The hello ----

AidraTunnel::HelloPair AgentRuntime::makeHello() {
    Keypair keypair;
    HelloPayload hello;
    hello.agentVersion = agentVersion;
    hello.pubkey = keypair.publicKeyBase64URL();
    hello.displays = descriptors_;
    if (enrolmentCode_) {
        hello.enrolmentCode = enrolmentCode_;
    } else if (identity_ && identity_->state().isEnrolled()) {
        hello.host = identity_->attestation(keypair.publicKeyRaw());
    } else if (identity_) {
        hello.billing = identity_->billingProof(keypair.publicKeyRaw());
    }
    return {std::move(hello), std::move(keypair)};
}

// ---- Announcements ----

void AgentRuntime::sessionAnnounced(const SessionPayload& payload) {
    if (enrolled()) {
        // The record is read again for each value: one that vanished meanwhile gives none.
        auto read = [&](auto field) -> std::optional<std::string> {
            std::optional<EnrolmentRecord> record;
            try {
                record = identity_->loadRecord();
            } catch (const std::exception&) {
            }
            return record ? std::optional<std::string>(field(*record)) : std::nullopt;
        };
        present(events::EnrolledHostWaiting{read([](const EnrolmentRecord& r) { return r.displayName(); }),
                                            read([](const EnrolmentRecord& r) { return r.displayTenant(); })});
        return;
    }
    present(events::SessionCodeReady{payload.code, payload.expiresIn, payload.sessionID});
}

void AgentRuntime::peerAnnounced(const PeerPayload& payload, const std::string& words) {
    {
        std::lock_guard lk(lock_);
        relaySupportsCollaboration_ = payload.relayForwardsCollaboration();
    }
    present(events::ProviderAnnounced{payload.provider});
    const std::string operatorName = payload.displayOperator();
    present(events::OperatorAnnounced{operatorName});
    stats_->start();

    if (!payload.isForced()) {
        // The answer will count only for this connection.
        const std::uint64_t connection = tunnel_->connection();
        const auto hello = tunnel_->hello();
        ConsentRequested ask;
        {
            std::lock_guard lk(lock_);
            consentAskedOn_ = connection;
            ask = onConsentRequested_;
        }
        if (ask) ask(ConsentQuestion{connection, words, hello && hello->host.has_value()});
        else present(events::ConsentInterfaceMissing{words});
        return;
    }
    const auto state = identity_ ? identity_->state() : EnrolmentState::notEnrolled();
    if (state.isEnrolled() && state.record()->forceAllowed) {
        present(events::ForcedSessionStarted{operatorName, payload.displayReason()});
        tunnel_->markForced();
        return;
    }
    present(events::ForcedSessionRefused{operatorName, payload.displayReason(), state.isEnrolled()});
    tunnel_->close(SessionEnding::securityRefused(tr("séance annoncée « forcée » alors que ce poste ne l'autorise pas")));
}

void AgentRuntime::consentGranted() {
    // A grant reported for a connection that has since been lost starts nothing.
    if (!AidraTunnel::allowsMedia(tunnel_->consent())) return;
    startCaptureOrClose();
}

// ---- Consent answers ----

bool AgentRuntime::isOpenQuestion(std::uint64_t question) {
    {
        std::lock_guard lk(lock_);
        if (consentAskedOn_ != question) return false;
    }
    return tunnel_->connection() == question;
}

void AgentRuntime::grantConsent(std::uint64_t question) {
    if (tunnel_->state() == AidraTunnel::State::closed) {
        present(events::ConsentAnsweredAfterClose{enrolled()});
        return;
    }
    if (!isOpenQuestion(question) || !tunnel_->grantConsentOn(question)) return;
    present(events::SharingStarted{});
}

void AgentRuntime::refuseConsent(std::uint64_t question) {
    if (tunnel_->state() == AidraTunnel::State::closed) {
        present(events::FingerprintRefused{});
        return;
    }
    if (!isOpenQuestion(question)) return;
    present(events::FingerprintRefused{});
    tunnel_->refuseConsentOn(question);
}

void AgentRuntime::declineSharing(std::uint64_t question) {
    if (tunnel_->state() == AidraTunnel::State::closed) {
        present(events::ConsentAnsweredAfterClose{enrolled()});
        return;
    }
    if (!isOpenQuestion(question)) return;
    tunnel_->closeOn(question, SessionEnding::of(SessionEnding::Kind::closedByClient));
}

void AgentRuntime::consentTimedOut(std::uint64_t question) {
    const bool closed = tunnel_->state() == AidraTunnel::State::closed;
    if (!closed && !isOpenQuestion(question)) return;
    present(events::ConsentTimedOut{enrolled()});
    if (!closed) tunnel_->closeOn(question, SessionEnding::of(SessionEnding::Kind::consentTimedOut));
}

// ---- Chat and clipboard ----

CollaborationMessage AgentRuntime::sendChat(const std::string& text) {
    if (!AidraTunnel::allowsMedia(tunnel_->consent())) throw CollaborationError(CollaborationError::Kind::unavailable);
    CollaborationMessage message = CollaborationMessage::chat(text);
    const Bytes encoded = message.encoded();
    const TimePoint now = uptime();
    {
        std::lock_guard lk(lock_);
        if (!(relaySupportsCollaboration_ && peerSupportsCollaboration_ && collaborationEnabled_) ||
            !collaborationOutgoing_.allow(now))
            throw CollaborationError(CollaborationError::Kind::unavailable);
    }
    tunnel_->sendSecure(MsgType::collaboration, 0, encoded);
    return message;
}

std::int64_t AgentRuntime::sendClipboard() {
    if (!AidraTunnel::allowsMedia(tunnel_->consent()))
        throw ClipboardTransferError(ClipboardTransferError::Kind::sessionNotSharing);
    const Bytes text = clipboard_->outgoingText();
    {
        // Noted before sending, so that even the quickest receipt finds it.
        std::lock_guard lk(lock_);
        pendingClipboardDigest_ = Sha256::hash(text);
    }
    tunnel_->sendSecure(MsgType::clipboard, 0, text);
    return static_cast<std::int64_t>(text.size());
}

// ---- Start, stop, the end ----

void AgentRuntime::start() { tunnel_->connect(); }

void AgentRuntime::wait() { done_.acquire(); }

bool AgentRuntime::waitFor(Duration timeout) { return done_.try_acquire_for(timeout); }

void AgentRuntime::stop() {
    restoreMachine();
    stopCapture();
    present(events::SessionEnded{SessionEnding::normal(), false, enrolled()});
    tunnel_->stop();
}

void AgentRuntime::restoreMachine() {
    {
        std::lock_guard lk(lock_);
        pendingClipboardDigest_.reset();
        pendingIncomingReceipt_.reset();
        peerSupportsCollaboration_ = false;
        collaborationIncoming_ = {};
        collaborationOutgoing_ = {};
        peerSupportsClipboardAck_ = false;
        consentAskedOn_.reset();
    }
    const std::int64_t releasedKeys = injector_->releaseAll();
    const bool clipboardRestored = clipboard_->restore();
    if (releasedKeys >= 1 || clipboardRestored) present(events::MachineRestored{releasedKeys, clipboardRestored});
}

void AgentRuntime::tunnelClosed(const std::optional<TunnelFault>& fault) {
    restoreMachine();
    SessionCause cause = SessionCause::of(fault);
    {
        std::lock_guard lk(lock_);
        exitCode_ = fault ? 1 : 0;
        closeCause_ = fault;
    }
    present(events::SessionEnded{std::move(cause), fault.has_value(), enrolled()});
    stopCapture();
    done_.release();
}

void AgentRuntime::linkLost(const std::optional<TunnelFault>& fault, Seconds delay) {
    restoreMachine();
    stopCapture();
    present(events::LinkLost{SessionCause::of(fault), delay, tunnel_->attempt()});
}

// ---- Properties ----

std::int32_t AgentRuntime::exitCode() const {
    std::lock_guard lk(lock_);
    return exitCode_;
}

std::optional<TunnelFault> AgentRuntime::closeCause() const {
    std::lock_guard lk(lock_);
    return closeCause_;
}

void AgentRuntime::setOnConsentRequested(ConsentRequested handler) {
    std::lock_guard lk(lock_);
    onConsentRequested_ = std::move(handler);
}

bool AgentRuntime::peerSupportsCollaboration() const {
    std::lock_guard lk(lock_);
    return peerSupportsCollaboration_;
}

void AgentRuntime::setCollaborationEnabled(bool enabled) {
    std::lock_guard lk(lock_);
    collaborationEnabled_ = enabled;
}

DisplayInfo AgentRuntime::currentDisplay() const {
    std::lock_guard lk(lock_);
    return currentDisplay_;
}

std::optional<DisplayInfo> AgentRuntime::displayFor(std::int64_t id) const {
    for (const auto& d : displays_)
        if (d.id == id) return d;
    if (id == MosaicLayout::virtualDisplayID && mosaicLayout_) return mosaicLayout_->displayInfo();
    return std::nullopt;
}

}  // namespace aidra
