#pragma once
// The fleet screen of the main window while a technician is signed in: the company's
// hosts from the main model, searched and filtered, with the banners of service and
// action problems, the strip of running sessions, the host table, the detail bar of the
// selected host, the status bar, and a toolbar with the connect button and the "Actions"
// and "Compte" menus, each control shown and enabled by role and state. It routes the one
// sheet it shows at a time: forced session, session code, classification, removal,
// enrolment and workspaces.
//
// It holds only view state; every change of data goes through the model or its API
// client. It re-renders from the model's state once per turn of the main executor after
// any change, and every five seconds for its relative times.
//
//   auto* hosts = new aidra::ui::HostsView(model, {main, io, wallClock, browser},
//                                          {.openSessionWindow = [&](auto& id) { windows.open(id); },
//                                           .makeEnrolmentSheet = ..., .makeWorkspaceSheet = ...},
//                                          refreshAction);
//   stack->addWidget(hosts);
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/hosts/HostFilter.hpp"
#include "console/model/ConsoleModel.hpp"
#include "ui/common/Banner.hpp"
#include "ui/common/EnvironmentBadge.hpp"
#include "ui/hosts/DetailBar.hpp"
#include "ui/hosts/FilterBar.hpp"
#include "ui/hosts/HostTableView.hpp"
#include "ui/hosts/HostsSheet.hpp"
#include "ui/hosts/HostsViewEnvironment.hpp"
#include "ui/hosts/RunningSessionsStrip.hpp"

namespace aidra::ui {

class HostsView : public QWidget {
    Q_OBJECT
public:
    using Sheet = HostsSheet;
    static constexpr std::chrono::seconds clockPeriod{5};

    // sharedRefresh: the application's one "Actualiser" action (Ctrl+R), listed in the
    // Actions menu and run by its owner. None: the screen makes its own (refreshAction()).
    // selection: the host selected at first.
    HostsView(ConsoleModel& model, HostsViewServices services, HostsViewHooks hooks, QAction* sharedRefresh = nullptr,
              std::optional<std::string> selection = std::nullopt, QWidget* parent = nullptr);
    ~HostsView() override;

    // The window's title (the company's name, else "Ostrel Aidra Console") and subtitle
    // ("Connecté : {0}"); windowTitle() joins them. titleChanged follows both.
    QString title() const { return title_; }
    QString subtitle() const { return subtitle_; }
    QAction* refreshAction() const { return refresh_; }
    QToolBar* toolBar() const { return toolBar_; }

    // Operations, as the controls run them.
    void connectTo(const HostSummary& host);
    void startForcedSession(const std::string& reason, const HostSummary& host);
    void joinByCode(const std::string& code);
    void toggleFavorite(const HostSummary& host);
    void refresh();
    // Shows the sheet, closing the one on screen first.
    void present(const Sheet& sheet);
    void dismissSheet();
    void setSelection(std::optional<std::string> hostID);
    void setFilter(const HostFilter& filter);
    // What a session card shows changed (phase, first image): the application calls this.
    void sessionsChanged();

    // State.
    const std::optional<Sheet>& sheet() const { return sheet_; }
    QDialog* sheetDialog() const { return sheetDialog_; }
    const HostFilter& filter() const { return filter_; }
    const std::optional<std::string>& selection() const { return selection_; }
    std::vector<HostSummary> filteredHosts() const;
    std::optional<HostSummary> selectedHost() const;
    const std::optional<std::string>& actionError() const { return actionError_; }
    bool favoriteBusy() const { return favoriteBusy_; }
    Date tick() const { return tick_; }

    // Parts.
    HostTableView* table() const { return table_; }
    FilterBar* filterBar() const { return filterBar_; }
    DetailBar* detailBar() const { return detailBar_; }
    RunningSessionsStrip* runningSessions() const { return strip_; }
    QWidget* emptyState() const { return empty_; }
    QLabel* emptyTitle() const { return emptyTitle_; }
    QLabel* emptyHint() const { return emptyHint_; }
    QPushButton* emptyEnrolButton() const { return emptyEnrol_; }
    std::vector<Banner*> banners() const;
    QLabel* hostCountLabel() const { return hostCount_; }
    QLabel* refreshedLabel() const { return refreshed_; }
    QWidget* activityIndicator() const { return activity_; }
    EnvironmentBadge* environmentBadge() const { return environment_; }
    QAction* connectAction() const { return connect_; }
    QMenu* actionsMenu() const { return actionsMenu_; }
    QMenu* accountMenu() const { return accountMenu_; }
    // The row menu of a listed host; an empty menu for none or for an id not listed.
    std::unique_ptr<QMenu> rowMenu(const std::optional<std::string>& hostID);

signals:
    void titleChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Actions;
    void buildToolBar(QAction* sharedRefresh);
    QWidget* buildEmptyState();
    QWidget* buildStatusBar();
    void scheduleRender();
    void render();
    void renderBanners();
    void renderSessions();
    void renderMenus(const HostGating& gating, const HostSummary* selected);
    void renderStatus();
    // A new account (or none after one): the screen starts again from its first state.
    void followAccount();
    void armClock();
    void openWindow(const std::string& sessionID);
    std::optional<HostSummary> listedHost(const std::string& hostID) const;
    SessionCardState cardState(const RegisteredSession& session) const;

    ConsoleModel& model_;
    HostsViewServices services_;
    HostsViewHooks hooks_;
    // Ends with the screen: late answers and posted renders check it.
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    ConsoleModel::ObserverID observer_ = 0;

    // View state.
    std::optional<std::string> selection_;
    HostFilter filter_;
    bool favoriteBusy_ = false;
    std::optional<Sheet> sheet_;
    QDialog* sheetDialog_ = nullptr;
    Date tick_;
    std::optional<std::string> actionError_;
    std::optional<std::string> account_;  // the account the state belongs to
    std::uint64_t generation_ = 0;        // raised when the screen starts again
    bool renderScheduled_ = false;
    std::shared_ptr<Timer> clock_;
    TimePoint nextTick_{};

    // Parts.
    QToolBar* toolBar_;
    QAction* connect_;
    QAction* refresh_;
    QMenu* actionsMenu_;
    QMenu* accountMenu_;
    std::unique_ptr<Actions> actions_;
    QVBoxLayout* bannerColumn_;
    std::vector<std::string> bannerTexts_;
    FilterBar* filterBar_;
    RunningSessionsStrip* strip_;
    QWidget* stripDivider_;
    QStackedWidget* centre_;
    HostTableView* table_;
    QWidget* empty_;
    QLabel* emptyTitle_;
    QLabel* emptyHint_;
    QPushButton* emptyEnrol_;
    DetailBar* detailBar_;
    QWidget* detailDivider_;
    QLabel* hostCount_;
    QWidget* activity_;
    QLabel* refreshed_;
    QHBoxLayout* statusRow_;
    EnvironmentBadge* environment_ = nullptr;
    QString title_, subtitle_;
};

}  // namespace aidra::ui
