/*
 * Adapts a viewer session to the ViewerEngine interface by forwarding each operation unchanged, so
 * the controller depends only on the interface. The adapter shares ownership of its one session
 * for as long as it lives.
 */
#include "console/session/ViewerEngine.hpp"

#include "console/viewer/ViewerSession.hpp"

namespace aidra {

namespace {

class ViewerSessionEngine final : public ViewerEngine {
public:
    // The session must not be null: every method below dereferences it.
    explicit ViewerSessionEngine(std::shared_ptr<ViewerSession> session) : s_(std::move(session)) {}

    void setHandlers(ViewerHandlers handlers) override { s_->setHandlers(std::move(handlers)); }
    void setMediaSinks(ViewerMediaSinks sinks) override { s_->setMediaSinks(std::move(sinks)); }
    void start() override { s_->start(); }
    void stop() override { s_->stop(); }
    void sendPointer(PointerEvent event) override { s_->sendPointer(event); }
    void sendKey(KeyEvent event) override { s_->sendKey(std::move(event)); }
    void focusLost() override { s_->focusLost(); }
    // Exceptions from the session, such as the ClipboardRefusal the interface documents, pass
    // straight through to the caller.
    void sendClipboard(std::string text, bool paste) override { s_->sendClipboard(std::move(text), paste); }
    void selectDisplay(std::int64_t index) override { s_->selectDisplay(index); }
    void setQuality(QualityMode mode) override { s_->setQuality(mode); }
    void setBackground(bool background) override { s_->setBackground(background); }
    void requestKeyframe() override { s_->requestKeyframe(); }
    // The completion is moved along untouched, so when and on which thread it runs is decided by
    // the session.
    void sendCollaboration(CollaborationMessage message, std::function<void(bool)> completion) override {
        s_->sendCollaboration(std::move(message), std::move(completion));
    }

private:
    // Const pointer: the adapter stays bound to the same session for its whole lifetime.
    const std::shared_ptr<ViewerSession> s_;
};

}  // namespace

std::shared_ptr<ViewerEngine> viewerEngine(std::shared_ptr<ViewerSession> session) {
    return std::make_shared<ViewerSessionEngine>(std::move(session));
}

}  // namespace aidra
