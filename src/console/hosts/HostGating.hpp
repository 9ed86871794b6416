#pragma once
// Which controls of the host list a technician sees and may use. A control reserved
// to managers or to technicians who may force is hidden (not disabled) for everyone
// else and while no account is loaded; what remains is disabled by the host's state
// and by a favourite change in flight. Every control of the screen is named here, so
// that the screens only ask.
//
//   aidra::HostGating gating(model.account(), favoriteBusy);
//   auto force = gating.state(aidra::HostControl::rowForce, &host);
//   action->setVisible(force.visible);
//   action->setEnabled(force.enabled);
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "console/service/ServiceRecords.hpp"

namespace aidra {

enum class HostControl : std::uint8_t {
    // Row menu of the table, for the row's host.
    rowConnect,
    rowForce,
    rowFavorite,
    rowCatalogue,
    rowDivider,
    rowRemove,
    // Detail bar, for the selected host.
    detailFavorite,
    detailCatalogue,
    detailRemove,
    detailForce,
    detailConnect,
    // Toolbar, for the selected host (none when nothing is selected or it is filtered out).
    toolbarConnect,
    toolbarActions,
    toolbarAccount,
    // "Actions" menu, for the selected host.
    actionsForce,
    actionsCode,
    actionsWorkspaces,
    actionsEnrol,
    actionsRefresh,
    // Empty state: "Rattacher un poste…".
    emptyEnrol,
    // "Compte" menu.
    accountDisplayName,
    accountEmail,
    accountTenant,
    accountService,
    accountDivider,
    accountProfile,
    accountInterventionFolders,
    accountWebConsole,
    accountGuide,
    accountSignOut,
};

inline constexpr std::array<HostControl, 30> allHostControls{
    HostControl::rowConnect,         HostControl::rowForce,         HostControl::rowFavorite,
    HostControl::rowCatalogue,       HostControl::rowDivider,       HostControl::rowRemove,
    HostControl::detailFavorite,     HostControl::detailCatalogue,  HostControl::detailRemove,
    HostControl::detailForce,        HostControl::detailConnect,    HostControl::toolbarConnect,
    HostControl::toolbarActions,     HostControl::toolbarAccount,   HostControl::actionsForce,
    HostControl::actionsCode,        HostControl::actionsWorkspaces, HostControl::actionsEnrol,
    HostControl::actionsRefresh,     HostControl::emptyEnrol,       HostControl::accountDisplayName,
    HostControl::accountEmail,       HostControl::accountTenant,    HostControl::accountService,
    HostControl::accountDivider,     HostControl::accountProfile,   HostControl::accountInterventionFolders,
    HostControl::accountWebConsole,  HostControl::accountGuide,     HostControl::accountSignOut,
};

// "rowConnect", "detailForce", ...: for test names and logs.
std::string_view hostControlName(HostControl control);

struct ControlState {
    bool visible = false;
    bool enabled = false;  // false whenever hidden, and for information lines and dividers
    bool operator==(const ControlState&) const = default;
};

class HostGating {
public:
    // No account: no role, no account lines.
    HostGating(const std::optional<OperatorAccount>& account, bool favoriteBusy);

    // host: the row's host for row controls, the selected host for the detail bar, the
    // toolbar and the Actions menu (none when nothing is selected); ignored elsewhere.
    // Row and detail controls without a host are hidden.
    ControlState state(HostControl control, const HostSummary* host) const;

private:
    bool isManager_ = false;
    bool canForce_ = false;
    bool favoriteBusy_ = false;
    bool signedIn_ = false;
    bool hasTenant_ = false;
};

}  // namespace aidra
