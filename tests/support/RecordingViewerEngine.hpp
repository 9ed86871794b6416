#pragma once
// Test support: a viewer session engine that records, one line each, every call a session
// controller makes of it, and that the test drives through the observers and media sinks
// the controller installed. Collaboration messages are answered on the callback executor
// as the engine does (accepted ones first reported as outgoing), or held for the test.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/session/ViewerEngine.hpp"
#include "console/viewer/ClipboardRefusal.hpp"
#include "core/dispatch/Executor.hpp"

namespace aidra::testing {

class RecordingViewerEngine final : public ViewerEngine {
public:
    explicit RecordingViewerEngine(ExecutorRef callbacks) : callbacks_(std::move(callbacks)) {}

    ViewerHandlers handlers;
    ViewerMediaSinks sinks;
    std::vector<std::string> calls;
    std::vector<PointerEvent> pointers;
    std::vector<KeyEvent> keys;
    std::vector<std::pair<std::string, bool>> clipboardTexts;
    std::vector<CollaborationMessage> collaborationSent;
    // Throws this refusal at the next clipboard texts (the engine's empty or too long).
    std::optional<std::string> refuseClipboard;
    // Collaboration: answered with this outcome, or held until answerHeld.
    bool collaborationOutcome = true;
    bool holdCollaboration = false;
    std::vector<std::pair<CollaborationMessage, std::function<void(bool)>>> heldCollaboration;

    void setHandlers(ViewerHandlers h) override { handlers = std::move(h); }
    void setMediaSinks(ViewerMediaSinks s) override { sinks = std::move(s); }
    void start() override { calls.push_back("start"); }
    void stop() override { calls.push_back("stop"); }
    void sendPointer(PointerEvent event) override {
        calls.push_back("pointer");
        pointers.push_back(event);
    }
    void sendKey(KeyEvent event) override {
        calls.push_back("key " + event.code);
        keys.push_back(std::move(event));
    }
    void focusLost() override { calls.push_back("focus lost"); }
    void sendClipboard(std::string text, bool paste) override {
        if (refuseClipboard) throw ClipboardRefusal(*refuseClipboard);
        calls.push_back(std::string("clipboard") + (paste ? " paste" : ""));
        clipboardTexts.emplace_back(std::move(text), paste);
    }
    void selectDisplay(std::int64_t index) override { calls.push_back("display " + std::to_string(index)); }
    void setQuality(QualityMode mode) override {
        calls.push_back("quality " + std::string(qualityMode::rawValue(mode)));
    }
    void setBackground(bool background) override {
        calls.push_back(background ? "background" : "foreground");
        lastBackground = background;
    }
    void requestKeyframe() override { calls.push_back("keyframe"); }
    void sendCollaboration(CollaborationMessage message, std::function<void(bool)> completion) override {
        calls.push_back("collaboration " + message.kind);
        collaborationSent.push_back(message);
        if (holdCollaboration) {
            heldCollaboration.emplace_back(std::move(message), std::move(completion));
            return;
        }
        answer(std::move(message), std::move(completion), collaborationOutcome);
    }
    // Answers the held messages, in order.
    void answerHeld(bool outcome) {
        auto held = std::exchange(heldCollaboration, {});
        for (auto& [message, completion] : held) answer(std::move(message), std::move(completion), outcome);
    }

    // The calls so far, emptied.
    std::vector<std::string> take() { return std::exchange(calls, {}); }

    std::optional<bool> lastBackground;

private:
    void answer(CollaborationMessage message, std::function<void(bool)> completion, bool outcome) {
        callbacks_->post([this, message = std::move(message), completion = std::move(completion), outcome] {
            if (outcome && handlers.collaboration) handlers.collaboration(message, true);
            if (completion) completion(outcome);
        });
    }

    ExecutorRef callbacks_;
};

}  // namespace aidra::testing
