/*
 * Decides the visibility and enabled state of every host-list control. The constructor reduces the
 * account to five flags. state derives online and forceable from the optional host, then switches
 * on the control. Three helpers build the result: shown, shownIf and inert, and each keeps enabled
 * false whenever the control is hidden or is an information line. Row and detail controls need a
 * host. The toolbar and Actions controls depend on the selected host and the role, and account
 * lines depend on being signed in. hostControlName gives stable names for tests and logs.
 */
#include "console/hosts/HostGating.hpp"

namespace aidra {
namespace {

// Always visible; enabled as given.
ControlState shown(bool enabled) { return {true, enabled}; }
// Enabled only when also visible, e.g. shownIf(false, true) gives {false, false}.
ControlState shownIf(bool visible, bool enabled = true) { return {visible, visible && enabled}; }
// Information lines and dividers carry no action.
ControlState inert(bool visible) { return {visible, false}; }

}  // namespace

std::string_view hostControlName(HostControl control) {
    switch (control) {
        case HostControl::rowConnect: return "rowConnect";
        case HostControl::rowForce: return "rowForce";
        case HostControl::rowFavorite: return "rowFavorite";
        case HostControl::rowCatalogue: return "rowCatalogue";
        case HostControl::rowDivider: return "rowDivider";
        case HostControl::rowRemove: return "rowRemove";
        case HostControl::detailFavorite: return "detailFavorite";
        case HostControl::detailCatalogue: return "detailCatalogue";
        case HostControl::detailRemove: return "detailRemove";
        case HostControl::detailForce: return "detailForce";
        case HostControl::detailConnect: return "detailConnect";
        case HostControl::toolbarConnect: return "toolbarConnect";
        case HostControl::toolbarActions: return "toolbarActions";
        case HostControl::toolbarAccount: return "toolbarAccount";
        case HostControl::actionsForce: return "actionsForce";
        case HostControl::actionsCode: return "actionsCode";
        case HostControl::actionsWorkspaces: return "actionsWorkspaces";
        case HostControl::actionsEnrol: return "actionsEnrol";
        case HostControl::actionsRefresh: return "actionsRefresh";
        case HostControl::emptyEnrol: return "emptyEnrol";
        case HostControl::accountDisplayName: return "accountDisplayName";
        case HostControl::accountEmail: return "accountEmail";
        case HostControl::accountTenant: return "accountTenant";
        case HostControl::accountService: return "accountService";
        case HostControl::accountDivider: return "accountDivider";
        case HostControl::accountProfile: return "accountProfile";
        case HostControl::accountInterventionFolders: return "accountInterventionFolders";
        case HostControl::accountWebConsole: return "accountWebConsole";
        case HostControl::accountGuide: return "accountGuide";
        case HostControl::accountSignOut: return "accountSignOut";
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer.
    return "?";
}

// Without an account every flag is false, so role-reserved controls and account lines are hidden.
HostGating::HostGating(const std::optional<OperatorAccount>& account, bool favoriteBusy)
    : isManager_(account && account->isManager),
      canForce_(account && account->canForce),
      favoriteBusy_(favoriteBusy),
      signedIn_(account.has_value()),
      hasTenant_(account && account->tenantName.has_value()) {}

ControlState HostGating::state(HostControl control, const HostSummary* host) const {
    // A null host counts as offline. Forceable needs the host both online and allowing force.
    const bool online = host && host->online;
    const bool forceable = online && host->forceAllowed;
    switch (control) {
        case HostControl::rowConnect:
        case HostControl::detailConnect: return shownIf(host, online);
        // The row's force item is shown to force-capable technicians for any host, and enabled
        // only when forceable.
        case HostControl::rowForce: return shownIf(host && canForce_, forceable);
        // Unlike the row item, the detail force button is hidden when the host refuses force. With
        // force allowed but the host offline it gives {true, false}; when refused it gives {false,
        // false}.
        case HostControl::detailForce: return shownIf(host && canForce_ && host->forceAllowed, online);
        case HostControl::rowFavorite:
        // Favourite toggles stay visible but are disabled while a favourite change is in flight,
        // whatever the host.
        case HostControl::detailFavorite: return shownIf(host, !favoriteBusy_);
        // The divider shows only with the manager items it separates and is never enabled.
        case HostControl::rowDivider: return inert(host && isManager_);
        case HostControl::rowCatalogue:
        case HostControl::rowRemove:
        case HostControl::detailCatalogue:
        // With one argument, these manager items are enabled whenever they are visible.
        case HostControl::detailRemove: return shownIf(host && isManager_);
        // Always visible; disabled when no host is selected or the selected host is offline.
        case HostControl::toolbarConnect: return shown(online);
        // Visible to force-capable technicians even with no selection, but enabled only for a
        // forceable selected host.
        case HostControl::actionsForce: return shownIf(canForce_, forceable);
        case HostControl::actionsWorkspaces:
        case HostControl::actionsEnrol:
        case HostControl::emptyEnrol: return shownIf(isManager_);
        case HostControl::accountDisplayName:
        case HostControl::accountEmail:
        case HostControl::accountService:
        // Account information lines show once signed in, but are never enabled; the tenant line
        // also needs a tenant name.
        case HostControl::accountDivider: return inert(signedIn_);
        case HostControl::accountTenant: return inert(hasTenant_);
        case HostControl::toolbarActions:
        case HostControl::toolbarAccount:
        case HostControl::actionsCode:
        case HostControl::actionsRefresh:
        case HostControl::accountProfile:
        case HostControl::accountInterventionFolders:
        case HostControl::accountWebConsole:
        case HostControl::accountGuide:
        // Shown and enabled regardless of account, role or host.
        case HostControl::accountSignOut: return shown(true);
    }
    // For out-of-range values, the control is hidden and disabled.
    return {};
}

}  // namespace aidra
