/*
 * Adapts registered sessions to the host list's cards. The free functions read a card state or
 * build a preview, using controller data only when the session is a SessionController.
 * SessionCardsWatcher observes the model and every controller in it, keeping one observer per
 * session id. All notifications are funnelled into a RenderScheduler that calls `changed`.
 */
#include "ui/session/SessionCards.hpp"

#include "ui/session/SessionPreviewView.hpp"

namespace aidra::ui {

SessionCardState sessionCardState(const RegisteredSession& session) {
    SessionCardState state;
    // Only a SessionController supplies a title and the first-image flag. Any other session gets a
    // phase derived from isEnded alone.
    if (const auto* controller = dynamic_cast<const SessionController*>(&session)) {
        state.title = controller->title();
        state.phase = controller->phase();
        state.firstFrameShown = controller->firstFrameShown();
    } else {
        state.phase = session.isEnded() ? SessionPhase::ended(ViewerEnding{}) : SessionPhase::requesting();
    }
    return state;
}

QWidget* makeSessionPreview(const RegisteredSession& session, QWidget* parent) {
    const auto* controller = dynamic_cast<const SessionController*>(&session);
    return controller ? new SessionPreviewView(*controller, parent) : nullptr;
}

SessionCardsWatcher::SessionCardsWatcher(std::shared_ptr<ConsoleModel> model, std::function<void()> changed,
                                         QObject* parent)
    : QObject(parent), model_(model), changed_(std::move(changed)) {
    // A registry change first resyncs the per-session observers, then schedules the notification.
    observer_ = model->observe([this] {
        follow();
        tellSoon_->schedule();
    });
    follow();
}

SessionCardsWatcher::~SessionCardsWatcher() {
    // Controllers still alive are unobserved; ones already destroyed need nothing.
    for (auto& [id, watched] : watched_)
        if (auto controller = watched.first.lock()) controller->unobserve(watched.second);
    if (auto model = model_.lock()) model->unobserve(observer_);
}

void SessionCardsWatcher::follow() {
    auto model = model_.lock();
    if (!model) return;
    const auto& sessions = model->sessions();
    // Sessions that left the registry lose their observer. erase returns the next iterator, which
    // keeps the loop valid.
    for (auto it = watched_.begin(); it != watched_.end();) {
        if (sessions.contains(it->first)) {
            ++it;
            continue;
        }
        if (auto controller = it->second.first.lock()) controller->unobserve(it->second.second);
        it = watched_.erase(it);
    }
    for (const auto& [id, session] : sessions) {
        if (watched_.contains(id)) continue;
        auto controller = std::dynamic_pointer_cast<SessionController>(session);
        // Sessions that are not controllers are never added, so each follow checks them again and
        // skips them again.
        if (!controller) continue;
        watched_[id] = {controller, controller->observe([this] { tellSoon_->schedule(); })};
    }
}

}  // namespace aidra::ui
