#pragma once
// What the host list's running-session cards need of the session window: each session's
// card state and live preview, and a signal when any of them may have changed.
//
//   hooks.sessionCardState = aidra::ui::sessionCardState;
//   hooks.makeSessionPreview = aidra::ui::makeSessionPreview;
//   auto* cards = new aidra::ui::SessionCardsWatcher(model, [view] { view->sessionsChanged(); }, view);
#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "console/model/ConsoleModel.hpp"
#include "console/session/SessionController.hpp"
#include "ui/render/RenderScheduler.hpp"
#include "ui/hosts/HostsViewEnvironment.hpp"

namespace aidra::ui {

// The session's title, phase and first image; for a session that is not a controller, its
// title is empty and its phase requesting or ended.
SessionCardState sessionCardState(const RegisteredSession& session);
// The session's live preview (SessionPreviewView), or none when it is not a controller.
QWidget* makeSessionPreview(const RegisteredSession& session, QWidget* parent);

// Calls `changed` once per event-loop turn after any registered session changed or the
// registry did.
class SessionCardsWatcher : public QObject {
    Q_OBJECT
public:
    SessionCardsWatcher(std::shared_ptr<ConsoleModel> model, std::function<void()> changed, QObject* parent = nullptr);
    ~SessionCardsWatcher() override;

private:
    void follow();

    std::weak_ptr<ConsoleModel> model_;
    std::function<void()> changed_;
    ConsoleModel::ObserverID observer_ = 0;
    std::map<std::string, std::pair<std::weak_ptr<SessionController>, SessionController::ObserverID>> watched_;
    RenderScheduler* tellSoon_ = new RenderScheduler(this, [this] {
        if (changed_) changed_();
    });
};

}  // namespace aidra::ui
