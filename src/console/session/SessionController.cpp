// The controller's state: construction, wiring to the viewer session and the decoder,
// and what the session's observers change.
#include "console/session/SessionController.hpp"

#include <ctime>
#include <stdexcept>

#include "core/text/RelayText.hpp"
#include "core/l10n/AidraLocalization.hpp"

namespace aidra {

namespace {

// Passes the part through when it tests true; a null part throws std::invalid_argument naming it,
// so construction stops before any member could use it.
template <class T>
T required(T value, const char* what) {
    if (!value) throw std::invalid_argument(std::string("SessionController: ") + what + " is missing");
    return value;
}

// "HH:mm:ss" in local time, 24-hour clock.
std::string journalStamp(std::chrono::system_clock::time_point at) {
    // to_time_t drops the fraction of a second and localtime_r fills a local copy; strftime writes
    // eight characters, e.g. "09:05:03", and returns that count, and a zero count gives an empty
    // stamp.
    const std::time_t t = std::chrono::system_clock::to_time_t(at);
    std::tm local{};
    localtime_r(&t, &local);
    char text[16];
    const std::size_t n = std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return std::string(text, n);
}

}  // namespace

// wire() runs only after make_shared, because weak_from_this is still empty inside the
// constructor; the private Token keeps outside code on this path.
std::shared_ptr<SessionController> SessionController::make(const SessionSetup& setup, Parts parts) {
    auto controller = std::make_shared<SessionController>(Token{}, setup, std::move(parts));
    controller->wire();
    return controller;
}

// Members initialize in declaration order, so each part is checked as it is taken; forced_ starts
// from the setup's kind, and only the peer observer can raise it afterwards.
SessionController::SessionController(Token, const SessionSetup& setup, Parts parts)
    : id_(setup.id),
      kind_(setup.kind),
      title_(setup.title),
      organizationName_(setup.organizationName),
      clientName_(setup.clientName),
      session_(required(std::move(parts.session), "the viewer session")),
      decoder_(required(std::move(parts.decoder), "the decoder")),
      frameSink_(required(std::move(parts.frameSink), "the frame sink")),
      pasteboard_(required(std::move(parts.pasteboard), "the pasteboard")),
      main_(required(std::move(parts.main), "the main executor")),
      wallClock_(parts.wallClock ? std::move(parts.wallClock)
                                 : std::function<std::chrono::system_clock::time_point()>(
                                       [] { return std::chrono::system_clock::now(); })),
      forced_(setup.kind.isForced()) {}

SessionController::~SessionController() = default;

// Notifies only when some assign changed a value since the last publish; dirty_ is cleared first,
// so an observer that calls publish again without a change triggers no second round.
void SessionController::publish() {
    if (!dirty_) return;
    dirty_ = false;
    observers_.notify();
}

// Posts work to the main executor while holding the controller weakly; if the controller is gone
// when it runs, the work is dropped.
template <class F>
void SessionController::onMain(F&& work) {
    main_->post([weak = weak_from_this(), work = std::forward<F>(work)]() mutable {
        if (auto self = weak.lock()) work(*self);
    });
}

void SessionController::wire() {
    const std::weak_ptr<SessionController> weak = weak_from_this();
    // Each observer holds the controller weakly and changes nothing once it is gone.
    auto held = [weak](auto body) {
        // Each observer call runs its body and then publishes, so however many fields it changes,
        // observers hear at most once.
        return [weak, body](const auto&... args) {
            if (auto self = weak.lock()) {
                body(*self, args...);
                self->publish();
            }
        };
    };
    ViewerHandlers h;
    h.phase = held([](SessionController& s, const SessionPhase& p) { s.handlePhase(p); });
    h.fingerprint = held([](SessionController& s, const std::vector<std::string>& w) { s.assign(s.fingerprint_, w); });
    // A peer call can only raise forced_; a later false leaves a flag already set by the setup or
    // an earlier peer.
    h.peer = held([](SessionController& s, const std::string&, bool forced) {
        if (forced) s.assign(s.forced_, true);
    });
    h.provider = held([](SessionController& s, const std::optional<ProviderBrand>& p) { s.assign(s.provider_, p); });
    h.displays = held([](SessionController& s, const std::vector<DisplayDescriptor>& d) { s.assign(s.displays_, d); });
    // Wrapping in an optional lets assign compare with the previous verdict, so a repeated
    // identical verdict publishes nothing.
    h.verdict = held([](SessionController& s, const HostVerdict& v) { s.assign(s.verdict_, std::optional(v)); });
    h.remoteClipboard = held([](SessionController& s, const std::string& text) {
        s.assign(s.remoteClipboard_, std::optional(text));
    });
    h.collaboration = held([](SessionController& s, const CollaborationMessage& m, bool outgoing) {
        s.handleCollaboration(m, outgoing);
    });
    h.collaborationAvailable = held([](SessionController& s, bool available) {
        s.assign(s.collaborationAvailable_, available);
    });
    // The receipt replaces any earlier clipboard notice with the text for its outcome.
    h.clipboardReceipt = held([](SessionController& s, bool accepted) {
        s.assign(s.clipboardNotice_,
                 std::optional(accepted ? aidra::tr("Le poste du client a confirmé la réception du texte.")
                                        : aidra::tr("Le transfert n’a pas été confirmé. Le collage a été annulé.")));
    });
    h.stats = held([](SessionController& s, const ViewerStats& stats) { s.assign(s.stats_, std::optional(stats)); });
    h.log = held([](SessionController& s, const std::string& line) { s.appendJournal(line); });
    session_->setHandlers(std::move(h));

    // The media sinks run on the session's queue: they hold the decoder and the frame sink,
    // never the controller.
    ViewerMediaSinks sinks;
    // Runs on the session's queue: the display choice is posted to the main thread because state
    // changes only there, while the decoder is configured here. The post comes before the try, so
    // the display is recorded even when the decoder refuses the configuration, and the refusal
    // then arrives as a journal line.
    sinks.configure = [weak, decoder = decoder_, main = main_](const MediaConfigPayload& config) {
        main->post([weak, display = config.display] {
            if (auto self = weak.lock()) {
                self->assign(self->selectedDisplay_, display);
                self->publish();
            }
        });
        try {
            decoder->configure(config);
        } catch (const VideoDecoder::ConfigError& error) {
            main->post([weak, text = error.description()] {
                if (auto self = weak.lock()) self->appendJournal(aidra::tr("Flux vidéo refusé : {0}", {text}));
            });
        }
    };
    sinks.video = [decoder = decoder_](VideoSample sample) { decoder->decode(std::move(sample)); };
    // Resetting the decoder before clearing the sink keeps a late frame from refilling the layers
    // after the stream ends.
    sinks.finished = [decoder = decoder_, frames = frameSink_] {
        decoder->reset();
        frames->clear();
    };
    sinks.counters = [decoder = decoder_] {
        const auto c = decoder->counters();
        return DecoderCounters{c.decoded, c.dropped};
    };
    session_->setMediaSinks(std::move(sinks));

    // The decoder holds the viewer session weakly, so a key-frame request made after the session
    // is released goes nowhere.
    decoder_->onNeedKeyframe = [session = std::weak_ptr<ViewerEngine>(session_)] {
        if (auto s = session.lock()) s->requestKeyframe();
    };
    decoder_->onError = [weak, main = main_](const std::string& text) {
        main->post([weak, text] {
            if (auto self = weak.lock())
                self->appendJournal(aidra::tr("Décodeur : {0} — nouvelle image clé demandée.", {text}));
        });
    };
    // On the decoder's thread: the image goes straight to the layers; the main thread
    // hears only of its size.
    decoder_->onFrame = [weak, frames = frameSink_, main = main_](const DecodedFrame& frame,
                                                                   std::chrono::microseconds pts) {
        // Only the size is copied into the posted closure; the frame itself stays on the decoder's
        // thread and goes into the sink.
        const int width = frame.width(), height = frame.height();
        frames->push(frame, pts);
        main->post([weak, width, height] {
            if (auto self = weak.lock()) self->handleDecodedFrame(width, height);
        });
    };
}

// Any phase that is not live clears chat, collaboration and annotation; an ended phase also drops
// the provider and keyboard capture. phase_ is assigned before the hook runs, so the hook sees
// isEnded() true, and exchange empties onEnded_, so a second ended phase finds nothing to call.
void SessionController::handlePhase(const SessionPhase& phase) {
    if (!phase.isLive()) {
        assign(chatLines_, {});
        assign(collaborationAvailable_, false);
        assign(collaborationNotice_, {});
        noticeIsSendFailure_ = false;
        assign(annotationMode_, false);
    }
    assign(phase_, phase);
    if (phase.isEnded()) {
        assign(provider_, {});
        assign(keyboardCaptured_, false);
        // The model's end hook runs once.
        if (auto ended = std::exchange(onEnded_, nullptr)) ended();
    }
}

// Ignored outside the live phase. A receipt updates only the first outgoing line with its id. A
// chat message adds a line unless its id is already there. dirty_ is set directly because the
// lines change in place; the observer wrapper publishes.
void SessionController::handleCollaboration(const CollaborationMessage& message, bool outgoing) {
    if (!isLive()) return;
    if (message.kind == "receipt") {
        for (ChatLine& line : chatLines_) {
            if (!line.outgoing || line.id != message.id) continue;
            if (line.accepted != message.accepted) {
                line.accepted = message.accepted;
                dirty_ = true;
            }
            break;
        }
        return;
    }
    if (message.kind != "chat" || !message.text) return;
    for (const ChatLine& line : chatLines_)
        if (line.id == message.id) return;
    chatLines_.push_back({message.id, *message.text, outgoing, std::nullopt});
    // Keeps the newest chatLineLimit lines: with 101 lines the first one is erased, leaving 100.
    if (chatLines_.size() > chatLineLimit)
        chatLines_.erase(chatLines_.begin(), chatLines_.end() - static_cast<std::ptrdiff_t>(chatLineLimit));
    dirty_ = true;
}

// Called for every decoded frame, but dirties state only on a new size or the first frame, so a
// steady stream leaves publish with nothing to send.
void SessionController::handleDecodedFrame(int width, int height) {
    const ViewSize size{static_cast<double>(width), static_cast<double>(height)};
    if (videoSize_ != size) assign(videoSize_, std::optional(size));
    if (!firstFrameShown_) assign(firstFrameShown_, true);
    publish();
}

// Publishes itself because it is also called from posted closures outside the observer wrapper;
// past 300 lines the oldest are erased, e.g. 301 lines drop the first.
void SessionController::appendJournal(const std::string& text) {
    journal_.push_back(journalStamp(wallClock_()) + "  " + RelayText::clean(text, journalTextLimit));
    if (journal_.size() > journalLineLimit)
        journal_.erase(journal_.begin(), journal_.end() - static_cast<std::ptrdiff_t>(journalLineLimit));
    dirty_ = true;
    publish();
}

// Sessions not enrolled always need the check; an enrolled one needs it only once a verdict has
// arrived and is not verified, so an enrolled session still waiting for its verdict returns false.
bool SessionController::needsManualWordCheck() const {
    if (kind_.kind() != SessionKind::Case::enrolled) return true;
    return verdict_ && verdict_->kind() != HostVerdict::Case::verified;
}

}  // namespace aidra
