#pragma once
// The object behind one session window. It owns the session's viewer session, video
// decoder and frame sink, turns the viewer session's observer calls into state that the
// window's views read, routes the host's video through the decoder to the display layers,
// keeps the session's chat lines and journal, and offers the window's operations: chat,
// pointer marks, clipboard in both directions, annotation and keyboard release, quality,
// display choice, key-frame request, window and application activity, and stop.
//
// The model keeps one per session in its registry (as a RegisteredSession); the live
// image holds it weakly (as its SessionInput).
//
//   auto controller = aidra::SessionController::make(setup, {.session = aidra::viewerEngine(viewer), .decoder = decoder,
//       .frameSink = sink, .pasteboard = clipboard, .main = mainExecutor});
//   auto id = controller->observe([&] { window.scheduleRender(); });
//
// Main thread only: every property, operation and observer call, and every viewer session
// observer (the session's callbacks executor is the main one). Decoded images go from
// the decoder's thread straight into the frame sink; only the image size and the first
// image reach the main thread. Observers are called synchronously after each change;
// views gather them into one rendering per event-loop turn.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/model/RegisteredSession.hpp"
#include "console/session/FrameSink.hpp"
#include "console/session/SessionInput.hpp"
#include "console/viewer/HostVerdict.hpp"
#include "console/viewer/PresentationActivity.hpp"
#include "console/viewer/SessionPhase.hpp"
#include "console/session/ViewerEngine.hpp"
#include "console/viewer/ClipboardRefusal.hpp"
#include "console/viewer/ViewerStats.hpp"
#include "core/clipboard/ClipboardAccess.hpp"
#include "core/dispatch/Executor.hpp"
#include "core/dispatch/ObserverList.hpp"
#include "core/proto/ProviderBrand.hpp"
#include "core/session/CollaborationMessage.hpp"
#include "core/session/DisplayDescriptor.hpp"
#include "core/session/QualityMode.hpp"
#include "media/h264/VideoDecoder.hpp"

namespace aidra {

class SessionController final : public RegisteredSession,
                                public SessionInput,
                                public std::enable_shared_from_this<SessionController> {
    struct Token {};

public:
    static constexpr std::size_t chatLineLimit = 100;
    static constexpr std::size_t journalLineLimit = 300;
    static constexpr std::size_t journalTextLimit = 300;

    struct Parts {
        std::shared_ptr<ViewerEngine> session;  // the viewer session it drives
        std::shared_ptr<VideoDecoder> decoder;
        std::shared_ptr<FrameSink> frameSink;
        std::shared_ptr<ClipboardAccess> pasteboard;  // this computer's clipboard
        ExecutorRef main;                             // the interface's thread
        // The journal's time stamps; the system clock when none.
        std::function<std::chrono::system_clock::time_point()> wallClock;
    };

    // Builds the controller and wires it to its viewer session and decoder; nothing
    // starts. Throws std::invalid_argument when a part is missing.
    static std::shared_ptr<SessionController> make(const SessionSetup& setup, Parts parts);
    SessionController(Token, const SessionSetup& setup, Parts parts);
    ~SessionController() override;
    SessionController(const SessionController&) = delete;
    SessionController& operator=(const SessionController&) = delete;

    // Observers: called after every change of published state.
    using ObserverID = ObserverList::ID;
    ObserverID observe(std::function<void()> observer) { return observers_.add(std::move(observer)); }
    void unobserve(ObserverID id) { observers_.remove(id); }

    // Constants.
    const std::string& id() const override { return id_; }
    const SessionKind& kind() const override { return kind_; }
    const std::string& title() const { return title_; }
    const std::optional<std::string>& organizationName() const { return organizationName_; }
    const std::optional<std::string>& clientName() const { return clientName_; }
    const std::shared_ptr<FrameSink>& frameSink() const { return frameSink_; }

    // Published state.
    const SessionPhase& phase() const { return phase_; }
    const std::vector<std::string>& fingerprint() const { return fingerprint_; }
    const std::optional<HostVerdict>& verdict() const { return verdict_; }
    bool forced() const { return forced_; }
    const std::optional<ProviderBrand>& provider() const { return provider_; }
    const std::optional<ViewerStats>& stats() const { return stats_; }
    const std::optional<std::string>& remoteClipboard() const { return remoteClipboard_; }
    const std::optional<std::string>& clipboardNotice() const { return clipboardNotice_; }
    const std::vector<ChatLine>& chatLines() const { return chatLines_; }
    bool collaborationAvailable() const { return collaborationAvailable_; }
    const std::optional<std::string>& collaborationNotice() const { return collaborationNotice_; }
    bool annotationMode() const override { return annotationMode_; }
    bool firstFrameShown() const { return firstFrameShown_; }
    std::optional<ViewSize> videoSize() const override { return videoSize_; }
    const std::vector<DisplayDescriptor>& displays() const { return displays_; }
    std::int64_t selectedDisplay() const { return selectedDisplay_; }
    bool keyboardCaptured() const { return keyboardCaptured_; }
    QualityMode qualityMode() const { return qualityMode_; }
    std::int64_t keyboardReleaseRequest() const override { return keyboardReleaseRequest_; }
    const std::vector<std::string>& journal() const { return journal_; }
    const PresentationActivity& presentation() const { return presentation_; }

    // Queries.
    bool isLive() const override { return phase_.isLive(); }
    bool isEnded() const override { return phase_.isEnded(); }
    const std::optional<ViewerEnding>& ending() const { return phase_.ending(); }
    std::optional<std::string> hostID() const { return kind_.hostID(); }
    // The technician must read the four words aloud: code and ceremony sessions, and an
    // enrolled host whose verdict arrived and is not verified.
    bool needsManualWordCheck() const;

    // What the model does with a registered session.
    void setQuality(QualityMode mode) override { setQualityMode(mode); }
    void setBackground(bool background) override;
    void start() override;
    void stop() override;
    void setOnEnded(std::function<void()> onEnded) override;

    // The window's operations.
    void requestKeyframe();
    // Only to a display of the list, while live; the choice shows once the host's next
    // media configuration arrives.
    void selectDisplay(std::int64_t displayID);
    // Answers once, on the main thread: true when the message went to the connection (the
    // line itself arrives as an outgoing collaboration message), which also takes away the
    // notice of an earlier failed send; false with a notice.
    void sendChat(const std::string& text, std::function<void(bool sent)> done);
    void placeMarker(std::uint16_t x, std::uint16_t y) override;
    // This computer's clipboard text to the host; `paste`: pasted there once confirmed.
    void sendClipboard(bool paste);
    void copyRemoteClipboard();
    void ignoreRemoteClipboard();
    void dismissClipboardNotice();
    void toggleAnnotation();
    void releaseKeyboard();
    // Stored and sent to the session on every call, also with the same mode.
    void setQualityMode(QualityMode mode);
    void setWindowActive(bool active) override;
    void setApplicationInactive(bool inactive) override;
    void setKeyboardCaptured(bool captured) override;

    // The live image's pointer and keys.
    void sendPointer(const PointerEvent& event) override;
    void sendKey(const KeyEvent& event) override;
    void focusLost() override;
    void pasteLocalClipboard() override { sendClipboard(true); }

    // One journal line: "HH:mm:ss", two spaces, the text cleaned to 300 scalars.
    void appendJournal(const std::string& text);

private:
    void wire();
    template <class F>
    void onMain(F&& work);
    template <class T>
    void assign(T& field, T value);
    void publish();

    void handlePhase(const SessionPhase& phase);
    void handleCollaboration(const CollaborationMessage& message, bool outgoing);
    void setSendFailure(std::string notice);
    void handleDecodedFrame(int width, int height);
    void updateBackground();

    const std::string id_;
    const SessionKind kind_;
    const std::string title_;
    const std::optional<std::string> organizationName_;
    const std::optional<std::string> clientName_;
    const std::shared_ptr<ViewerEngine> session_;
    const std::shared_ptr<VideoDecoder> decoder_;
    const std::shared_ptr<FrameSink> frameSink_;
    const std::shared_ptr<ClipboardAccess> pasteboard_;
    const ExecutorRef main_;
    const std::function<std::chrono::system_clock::time_point()> wallClock_;

    SessionPhase phase_ = SessionPhase::idle();
    std::vector<std::string> fingerprint_;
    std::optional<HostVerdict> verdict_;
    bool forced_;
    std::optional<ProviderBrand> provider_;
    std::optional<ViewerStats> stats_;
    std::optional<std::string> remoteClipboard_;
    std::optional<std::string> clipboardNotice_;
    std::vector<ChatLine> chatLines_;
    bool collaborationAvailable_ = false;
    std::optional<std::string> collaborationNotice_;
    bool noticeIsSendFailure_ = false;  // the notice tells why a chat message did not go
    bool annotationMode_ = false;
    bool firstFrameShown_ = false;
    std::optional<ViewSize> videoSize_;
    std::vector<DisplayDescriptor> displays_;
    std::int64_t selectedDisplay_ = 0;
    bool keyboardCaptured_ = false;
    QualityMode qualityMode_ = QualityMode::automatic;
    std::int64_t keyboardReleaseRequest_ = 0;
    std::vector<std::string> journal_;

    std::function<void()> onEnded_;
    PresentationActivity presentation_;

    ObserverList observers_;
    bool dirty_ = false;
};

template <class T>
void SessionController::assign(T& field, T value) {
    if (field == value) return;
    field = std::move(value);
    dirty_ = true;
}

}  // namespace aidra
