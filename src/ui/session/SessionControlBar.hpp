#pragma once
// The control bar of a session window, in its toolbar: quality, the client's screen (only
// with two displays or more), clipboard hand-over, image refresh, journal, and "Terminer",
// which becomes "Fermer" once the session has ended. What needs a running session is
// enabled only while it is live; the journal and the end or close button always work.
#include <QAction>
#include <QComboBox>
#include <QToolBar>

#include <functional>

#include "console/session/SessionController.hpp"

namespace aidra::ui {

class SessionControlBar : public QToolBar {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> openJournal;
        // "Fermer": closes the window that holds the bar.
        std::function<void()> closeWindow;
    };

    SessionControlBar(std::shared_ptr<SessionController> controller, Actions actions, QWidget* parent = nullptr);

    // From the controller's state: enabled items, the pickers' choices, the end button.
    void render();

    QComboBox* qualityPicker() const { return quality_; }
    QComboBox* displayPicker() const { return display_; }
    // The display picker is in the bar.
    bool showsDisplayPicker() const { return displayAction_->isVisible(); }
    QAction* sendClipboardAction() const { return sendClipboard_; }
    QAction* refreshAction() const { return refresh_; }
    QAction* journalAction() const { return journal_; }
    // "Terminer", or "Fermer" once ended.
    QAction* endAction() const { return end_; }

private:
    void renderEnd(bool ended);

    std::shared_ptr<SessionController> controller_;
    Actions actions_;
    QComboBox* quality_;
    QAction* qualityAction_;
    QComboBox* display_;
    QAction* displayAction_;
    QAction* displayLabelAction_;
    QAction* sendClipboard_;
    QAction* refresh_;
    QAction* journal_;
    QAction* end_;
    std::vector<DisplayDescriptor> shownDisplays_;
    std::optional<bool> endShowsClose_;
};

}  // namespace aidra::ui
