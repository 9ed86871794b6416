#pragma once
// Everything the technician sees of one session, in one column: the banners, the provider
// the host declares, the bar for messages and pointer marks, the screen area (the live
// image, or a panel that explains the phase), and the status bar. Its control bar goes in
// the window's toolbar. It opens the messages and journal sheets over itself, tells the
// session when the application goes to the background, and re-renders from the
// controller's state once per event-loop turn after any change.
//
//   auto* content = new aidra::ui::SessionContent(controller, model.serviceNotice(), window);
//   window->addToolBar(content->controlBar());
//   window->setCentralWidget(content);
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolBar>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

#include "console/session/SessionController.hpp"
#include "ui/render/RenderScheduler.hpp"
#include "ui/session/CollaborationSheet.hpp"
#include "ui/session/JournalSheet.hpp"
#include "ui/session/SessionPhasePanel.hpp"
#include "ui/session/RemoteDisplayView.hpp"
#include "ui/session/SessionBannerColumn.hpp"
#include "ui/session/SessionControlBar.hpp"
#include "ui/session/SessionStatusBar.hpp"

namespace aidra::ui {

class SessionContent : public QWidget {
    Q_OBJECT
public:
    SessionContent(std::shared_ptr<SessionController> controller, std::optional<std::string> serviceNotice,
                   QWidget* parent = nullptr);
    ~SessionContent() override;

    // The model's notice, as it holds it.
    void setServiceNotice(std::optional<std::string> notice);

    const std::shared_ptr<SessionController>& controller() const { return controller_; }
    // "Poste non rattaché", "Rattachement", "Séance FORCÉE" or "Poste rattaché", from the kind.
    QString subtitle() const;

    // For the window, and for tests.
    SessionControlBar* controlBar() const { return controlBar_; }
    SessionBannerColumn* banners() const { return banners_; }
    SessionStatusBar* statusBar() const { return statusBar_; }
    RemoteDisplayView* liveView() const { return liveView_; }
    // The panel over the screen area; none while the live image shows.
    QWidget* phasePanel() const;
    bool showsLiveImage() const;
    QWidget* providerBadge() const { return provider_; }
    QPushButton* messagesButton() const { return messages_; }
    QPushButton* annotationButton() const { return annotation_; }
    QLabel* annotationHint() const { return annotationHint_; }
    // The open sheets, if any.
    CollaborationSheet* collaborationSheet() const { return collaborationSheet_; }
    JournalSheet* journalSheet() const { return journalSheet_; }

    void openCollaboration();
    void openJournal();
    // The rendering that a change asked for, now (tests).
    void renderNow();

private:
    void render();
    void renderProvider();
    void renderScreenArea();

    std::shared_ptr<SessionController> controller_;
    SessionController::ObserverID observer_ = 0;
    std::optional<std::string> serviceNotice_;

    SessionBannerColumn* banners_;
    QWidget* providerHolder_;
    QWidget* provider_ = nullptr;
    std::optional<ProviderBrand> shownProvider_;
    QPushButton* messages_;
    QPushButton* annotation_;
    QLabel* annotationHint_;
    QWidget* screenArea_;
    RemoteDisplayView* liveView_;
    QScrollArea* panelScroll_;
    std::optional<PhasePanelState> shownPanel_;
    QPointer<QWidget> panel_;
    SessionStatusBar* statusBar_;
    QPointer<SessionControlBar> controlBar_;
    QPointer<CollaborationSheet> collaborationSheet_;
    QPointer<JournalSheet> journalSheet_;
    RenderScheduler* renderSoon_ = new RenderScheduler(this, [this] { render(); });
};

}  // namespace aidra::ui
