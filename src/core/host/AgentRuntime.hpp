#pragma once
// One support session on the host: the relay tunnel as the host, the hello with the host's
// displays and proof of identity, the session code or the wait for the company's technician,
// the consent question, the shared screen once consent is given (or a permitted forced
// session begins), the technician's pointer, keys, clipboard and collaboration messages,
// reconnection after a loss on an enrolled host, and the machine put back at the end.
//
//   auto runtime = aidra::AgentRuntime::make({.url = relay + "/ws/agent", .displays = displays,
//       .identity = identity, .present = show, .makeTransport = transports, .makeEncoder = encoders,
//       .makeInjector = injectors, .clipboard = guard, .makeCapture = captures, .executors = queues});
//   runtime->setOnConsentRequested([&](const aidra::AgentRuntime::ConsentQuestion& q) { ask(q); });
//   runtime->start();
//   ... runtime->grantConsent(q.id) when the person agrees ...
//   runtime->wait();
//   return runtime->exitCode();
//
// Threads. Tunnel callbacks (announcements, consent, frames of the technician, the end) run on
// executors.callbacks; captured frames on the capture's executor and encoded ones on the same
// thread; the public operations on the caller's. Events are presented synchronously on the
// thread that produced them: the application moves them to its own. The runtime's lock is
// never held while the tunnel, injector, clipboard, encoder, capture, reporter or `present`
// is called. Every callback the runtime installs holds it weakly.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>
#include <vector>

#include "core/capture/CaptureOptions.hpp"
#include "core/capture/DisplayInfo.hpp"
#include "core/capture/MediaCapture.hpp"
#include "core/capture/MosaicLayout.hpp"
#include "core/clipboard/ClipboardGuard.hpp"
#include "core/crypto/Sha256.hpp"
#include "core/dispatch/Executor.hpp"
#include "core/host/SessionEvent.hpp"
#include "core/host/StatsReporter.hpp"
#include "core/host/WarningThrottle.hpp"
#include "core/identity/HostIdentity.hpp"
#include "core/input/InputInjector.hpp"
#include "core/session/ClipboardReceipt.hpp"
#include "core/session/CollaborationMessage.hpp"
#include "core/transport/KeepAliveClock.hpp"
#include "core/transport/TunnelTransport.hpp"
#include "core/tunnel/AidraTunnel.hpp"
#include "core/tunnel/Backoff.hpp"
#include "core/tunnel/RetryScheduler.hpp"
#include "core/video/FrameDecimator.hpp"
#include "core/video/H264Encoder.hpp"

namespace aidra {

class AgentRuntime : public std::enable_shared_from_this<AgentRuntime> {
    struct Token {};

public:
    // When the tunnel reconnects after a loss.
    struct Reconnection {
        enum class Kind : std::uint8_t { custom, automatic, never };
        Kind kind = Kind::automatic;
        std::shared_ptr<RetryScheduler> scheduler;  // custom only
        Backoff backoff;                            // custom only

        static Reconnection custom(std::shared_ptr<RetryScheduler> scheduler, Backoff backoff) {
            return {Kind::custom, std::move(scheduler), std::move(backoff)};
        }
        // Only on a host enrolled when the runtime is made, with the standard back-off.
        static Reconnection automatic() { return {Kind::automatic, nullptr, {}}; }
        static Reconnection never() { return {Kind::never, nullptr, {}}; }
    };

    using Present = std::function<void(const SessionEvent&)>;
    using MakeEncoder = std::function<std::shared_ptr<H264Encoder>(const H264Encoder::Settings&,
                                                                   H264Encoder::SampleHandler)>;
    using MakeInjector = std::function<std::shared_ptr<InputInjector>(const PointerGeometry&)>;
    // The composition of all screens (the media layer's MosaicCapture).
    using MakeMosaic = std::function<std::shared_ptr<MediaCapture>(
        const MosaicLayout& layout, const std::vector<DisplayInfo>& displays, std::int64_t maxFPS,
        MediaCapture::SampleHandler onSample, MediaCapture::FailureHandler onFailure)>;
    // One consent question. Its answer names it, so that an answer given to a question of a
    // connection since lost reaches nothing on the next one.
    struct ConsentQuestion {
        std::uint64_t id = 0;
        std::string words;  // the four words, joined by " · "
        // The hello carried this computer's signed identity: a console that pinned its key
        // checks it itself, and its technician has then no words to read.
        bool identityAttested = false;
    };
    using ConsentRequested = std::function<void(const ConsentQuestion&)>;

    struct Executors {
        ExecutorRef keepAlive;  // tunnelQueueLabel("keepalive"): pings and the round-trip clock
        ExecutorRef callbacks;  // tunnelQueueLabel("cb"): every tunnel callback; its clock times the budgets
        ExecutorRef retry;      // tunnelQueueLabel("retry"): the automatic policy's reconnection timer
        ExecutorRef stats;      // statsQueueLabel(): the one-second statistics
        ExecutorRef tasks;      // capture stops, not awaited
    };

    struct Configuration {
        std::string url;  // the relay's address for hosts
        std::vector<DisplayInfo> displays;  // must not be empty
        std::int64_t initialDisplayID = 0;  // 255: all screens
        std::int64_t maxWidth = 1920;
        std::int64_t maxFPS = 30;
        std::int64_t maxBitrate = 4'000'000;
        std::shared_ptr<HostIdentity> identity;    // none on a host that never enrols
        std::optional<std::string> enrolmentCode;  // announced in the hello
        Reconnection reconnection = Reconnection::automatic();
        Present present;
        TransportFactory makeTransport;
        MakeEncoder makeEncoder;
        MakeInjector makeInjector;  // called once, here
        std::shared_ptr<ClipboardGuard> clipboard;
        CaptureFactory makeCapture;  // one display
        MakeMosaic makeMosaic;       // none: all screens are never offered
        Executors executors;
        std::shared_ptr<KeepAliveClock> keepAliveClock;  // a SystemKeepAliveClock when none
    };

    static constexpr std::int64_t clipboardLimit = 262'144;
    static constexpr Duration accessibilityWarningInterval = std::chrono::seconds(30);
    static constexpr Duration secureInputWarningInterval = std::chrono::seconds(10);
    static constexpr const char* agentVersion = "0.1.0";
    static constexpr const char* allScreensName = "Tous les écrans";

    // Throws std::invalid_argument for an empty display list or a missing piece.
    static std::shared_ptr<AgentRuntime> make(Configuration configuration);
    AgentRuntime(Token, Configuration configuration);
    ~AgentRuntime();
    AgentRuntime(const AgentRuntime&) = delete;
    AgentRuntime& operator=(const AgentRuntime&) = delete;

    // Connects the tunnel once. Throws what building the hello raised (attestation, billing
    // proof); the runtime then cannot be started again.
    void start();
    // Blocks until an end of session has been handled (each end lets one wait through).
    void wait();
    bool waitFor(Duration timeout);
    // Ends the session from the host side (exit code 0).
    void stop();

    // The answers to a consent question, by its id. An answer to a question that is no longer
    // the one open (its connection was lost) changes nothing and presents nothing; after the
    // end of the session it is only reported.
    // The person agrees to share: sharing starts.
    void grantConsent(std::uint64_t question);
    // The four words differ: the session stops at once as refused (4403).
    void refuseConsent(std::uint64_t question);
    // The words are not in doubt, but the person does not want to share: the session ends
    // as closed by the client (4002).
    void declineSharing(std::uint64_t question);
    void consentTimedOut(std::uint64_t question);

    // Throws CollaborationError (unavailable, invalid) or the tunnel's send error.
    CollaborationMessage sendChat(const std::string& text);
    // The clipboard's text to the technician; its byte count. Throws ClipboardTransferError
    // or the tunnel's send error.
    std::int64_t sendClipboard();

    std::int32_t exitCode() const;
    std::optional<TunnelFault> closeCause() const;
    void setOnConsentRequested(ConsentRequested handler);
    bool peerSupportsCollaboration() const;
    void setCollaborationEnabled(bool enabled);
    DisplayInfo currentDisplay() const;
    const std::vector<DisplayInfo>& displays() const { return displays_; }
    const std::optional<MosaicLayout>& mosaicLayout() const { return mosaicLayout_; }
    const std::shared_ptr<AidraTunnel>& tunnel() const { return tunnel_; }
    const std::shared_ptr<StatsReporter>& stats() const { return stats_; }
    const std::shared_ptr<HostIdentity>& identity() const { return identity_; }

    // The display that an id names: a listed display, or all screens (255) when they can be
    // shared; none otherwise.
    std::optional<DisplayInfo> displayFor(std::int64_t id) const;
    // The even size a display is encoded at: its own, or narrowed to maxWidth.
    static FrameSize outputSize(const DisplayInfo& display, std::int64_t maxWidth);
    // AppIdentifierPrefix + ".aidra.stats".
    static std::string statsQueueLabel();
    // Encoders over an encoding library.
    static MakeEncoder encoderFactory(H264BackendFactory openBackend);

private:
    enum class MediaStart : std::uint8_t { started, unavailable };
    using Digest = Sha256::Digest;

    AidraTunnel::HelloPair makeHello();
    void installCallbacks();
    bool enrolled() const;

    // Announcements, consent, the end (AgentRuntime.cpp).
    void sessionAnnounced(const SessionPayload& payload);
    void peerAnnounced(const PeerPayload& payload, const std::string& words);
    void consentGranted();
    void tunnelClosed(const std::optional<TunnelFault>& fault);
    void linkLost(const std::optional<TunnelFault>& fault, Seconds delay);
    void restoreMachine();
    // Whether `question` is the consent question asked on the current connection.
    bool isOpenQuestion(std::uint64_t question);

    // The technician's frames (AgentRuntimeDispatch.cpp).
    void handleSecureFrame(MsgType type, std::uint8_t flags, ByteView payload);
    void handlePointer(ByteView payload);
    void handleKey(ByteView payload);
    void handleClipboard(ByteView payload);
    void handleClipboardAck(ByteView payload);
    void handleCollaboration(ByteView payload);
    void handleQuality(ByteView payload);
    void handleStats(ByteView payload);
    void inputFailed(MsgType type, const FrameError& error);
    void sendReceipt(const CollaborationMessage& incoming, bool accepted);

    // The media path (AgentRuntimeMedia.cpp).
    MediaStart startCapture(std::optional<MediaUnavailable>& unavailable);
    void startCaptureOrClose();
    void stopCapture();
    void switchDisplay(std::int64_t id);
    void handleCapturedSample(std::uint64_t generation, const CapturedFrame& frame);
    void handleEncodedSample(std::uint64_t generation, const EncodedSample& sample, const DisplayInfo& display,
                             FrameSize size);
    // Closes the tunnel with a media failure of `generation`, unless another capture replaced it.
    void mediaFailed(std::uint64_t generation, MediaUnavailable error);

    void present(const SessionEvent& event) const;
    TimePoint uptime() const { return callbacks_->now(); }

    // Fixed at construction.
    const std::vector<DisplayInfo> displays_;
    const std::optional<MosaicLayout> mosaicLayout_;
    const std::int64_t maxWidth_;
    const MakeEncoder makeEncoder_;
    const Present present_;
    const CaptureFactory makeCapture_;
    const MakeMosaic makeMosaic_;
    const std::shared_ptr<ClipboardGuard> clipboard_;
    const std::shared_ptr<HostIdentity> identity_;
    const std::optional<std::string> enrolmentCode_;
    const std::vector<DisplayDescriptor> descriptors_;
    const ExecutorRef callbacks_;
    const ExecutorRef tasks_;
    std::shared_ptr<InputInjector> injector_;
    std::shared_ptr<AidraTunnel> tunnel_;
    std::shared_ptr<StatsReporter> stats_;

    mutable std::mutex lock_;
    DisplayInfo currentDisplay_;
    std::int64_t maxFPS_;
    std::int64_t maxBitrate_;
    std::shared_ptr<MediaCapture> capture_;
    std::shared_ptr<H264Encoder> encoder_;
    std::optional<Digest> pendingClipboardDigest_;
    bool relaySupportsCollaboration_ = false;
    bool peerSupportsCollaboration_ = false;
    bool collaborationEnabled_ = true;
    CollaborationBudget collaborationIncoming_;
    CollaborationBudget collaborationOutgoing_;
    bool peerSupportsClipboardAck_ = false;
    std::optional<ClipboardReceipt> pendingIncomingReceipt_;
    WarningThrottle accessibilityWarning_{accessibilityWarningInterval};
    WarningThrottle secureInputWarning_{secureInputWarningInterval};
    bool mediaConfigSent_ = false;
    FrameDecimator decimator_;
    std::int64_t framesAccepted_ = 0;
    std::uint64_t mediaGeneration_ = 0;
    std::int32_t exitCode_ = 0;
    std::optional<TunnelFault> closeCause_;
    ConsentRequested onConsentRequested_;
    std::optional<std::uint64_t> consentAskedOn_;

    std::counting_semaphore<> done_{0};
};

}  // namespace aidra
