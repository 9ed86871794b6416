#pragma once
// The window of one session, keyed by the session's UUID: its content while the model
// holds the session, else a short notice that the session no longer exists (after
// sign-out, for instance). Closing the window closes the session. It follows the model:
// the service notice, and the session leaving the registry.
//
//   auto* window = new aidra::ui::SessionWindow(model, sessionID);   // what SessionWindowManager makes
//   window->present();                                             // shown and brought to the front
#include <QMainWindow>
#include <QPointer>

#include <memory>
#include <string>

#include "console/model/ConsoleModel.hpp"
#include "ui/render/RenderScheduler.hpp"
#include "ui/session/MissingSessionView.hpp"
#include "ui/session/SessionContent.hpp"

namespace aidra::ui {

class SessionWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int defaultWidth = 1280;
    static constexpr int defaultHeight = 820;

    // An empty id: a window without a session (the notice).
    SessionWindow(std::shared_ptr<ConsoleModel> model, std::string sessionID, QWidget* parent = nullptr);
    ~SessionWindow() override;

    const std::string& sessionID() const { return sessionID_; }
    // None while the notice shows.
    SessionContent* content() const { return content_; }
    MissingSessionView* missingView() const { return missing_; }

    // Shown, restored when minimised, raised and activated.
    void present();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void follow();
    void showMissing();
    void applyTitle();

    std::weak_ptr<ConsoleModel> model_;
    std::string sessionID_;
    ConsoleModel::ObserverID observer_ = 0;
    QPointer<SessionContent> content_;
    QPointer<MissingSessionView> missing_;
    RenderScheduler* followSoon_ = new RenderScheduler(this, [this] { follow(); });
};

}  // namespace aidra::ui
