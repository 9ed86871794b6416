#pragma once
// The host list's inner pieces shared by its source files; not for other users.
#include <QAction>

#include "console/hosts/HostGating.hpp"
#include "ui/hosts/HostsView.hpp"

namespace aidra::ui {

// The items of the "Actions" and "Compte" menus, kept to be shown, hidden and enabled.
struct HostsView::Actions {
    QAction* force = nullptr;
    QAction* code = nullptr;
    QAction* workspaces = nullptr;
    QAction* enrol = nullptr;
    QAction* displayName = nullptr;
    QAction* email = nullptr;
    QAction* tenant = nullptr;
    QAction* service = nullptr;
    QAction* accountDivider = nullptr;
    QAction* profile = nullptr;
    QAction* folders = nullptr;
    QAction* webConsole = nullptr;
    QAction* guide = nullptr;
    QAction* signOut = nullptr;
};

namespace hostsView {

inline void apply(QAction* action, ControlState state) {
    action->setVisible(state.visible);
    action->setEnabled(state.enabled);
}

}  // namespace hostsView
}  // namespace aidra::ui
