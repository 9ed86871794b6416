// Every control of the host list by role and host state: hidden for the wrong role,
// disabled by the host's state or a favourite change in flight.
#include "console/hosts/HostGating.hpp"
#include "console_hosts/HostFixtures.hpp"

#include <gtest/gtest.h>

#include <map>

using namespace aidra;

namespace {

// Who sees a control, and when it can be used: the rules of the gating table, as data.
enum class Who { everyone, canForce, canForceOnForceAllowedHost, manager, signedIn, withTenant };
// never shows the control wherever its role allows but never enables it, as for the dividers and
// the account labels.
enum class When { always, online, onlineAndForceAllowed, notBusy, never };
struct Rule {
    Who who;
    When when;
    bool needsHost;  // row and detail controls exist only for a host
};

// There is one rule per control, read by expected(). HostGating must agree with it for every role
// and host state, so a new control needs a row here.
const std::map<HostControl, Rule> kRules{
    {HostControl::rowConnect, {Who::everyone, When::online, true}},
    {HostControl::rowForce, {Who::canForce, When::onlineAndForceAllowed, true}},
    {HostControl::rowFavorite, {Who::everyone, When::notBusy, true}},
    {HostControl::rowCatalogue, {Who::manager, When::always, true}},
    {HostControl::rowDivider, {Who::manager, When::never, true}},
    {HostControl::rowRemove, {Who::manager, When::always, true}},
    {HostControl::detailFavorite, {Who::everyone, When::notBusy, true}},
    {HostControl::detailCatalogue, {Who::manager, When::always, true}},
    {HostControl::detailRemove, {Who::manager, When::always, true}},
    {HostControl::detailForce, {Who::canForceOnForceAllowedHost, When::online, true}},
    {HostControl::detailConnect, {Who::everyone, When::online, true}},
    {HostControl::toolbarConnect, {Who::everyone, When::online, false}},
    {HostControl::toolbarActions, {Who::everyone, When::always, false}},
    {HostControl::toolbarAccount, {Who::everyone, When::always, false}},
    {HostControl::actionsForce, {Who::canForce, When::onlineAndForceAllowed, false}},
    {HostControl::actionsCode, {Who::everyone, When::always, false}},
    {HostControl::actionsWorkspaces, {Who::manager, When::always, false}},
    {HostControl::actionsEnrol, {Who::manager, When::always, false}},
    {HostControl::actionsRefresh, {Who::everyone, When::always, false}},
    {HostControl::emptyEnrol, {Who::manager, When::always, false}},
    {HostControl::accountDisplayName, {Who::signedIn, When::never, false}},
    {HostControl::accountEmail, {Who::signedIn, When::never, false}},
    {HostControl::accountTenant, {Who::withTenant, When::never, false}},
    {HostControl::accountService, {Who::signedIn, When::never, false}},
    {HostControl::accountDivider, {Who::signedIn, When::never, false}},
    {HostControl::accountProfile, {Who::everyone, When::always, false}},
    {HostControl::accountInterventionFolders, {Who::everyone, When::always, false}},
    {HostControl::accountWebConsole, {Who::everyone, When::always, false}},
    {HostControl::accountGuide, {Who::everyone, When::always, false}},
    {HostControl::accountSignOut, {Who::everyone, When::always, false}},
};

struct Role {
    const char* name;
    std::optional<OperatorAccount> account;
};

OperatorAccount account(bool manager, bool force, bool tenant) {
    OperatorAccount a;
    a.id = "op";
    a.displayName = "Théo";
    a.isManager = manager;
    a.canForce = force;
    if (tenant) a.tenantName = "Acme";
    return a;
}

// Recomputes a control's state from its rule. The role sets visibility, and a missing host hides
// the controls that need one. The host and the busy flag set enablement, and a hidden control is
// never enabled. For a forcing operator on an online host that refuses force, rowForce gives
// {true, false} and detailForce gives {false, false}.
ControlState expected(const Rule& rule, const std::optional<OperatorAccount>& a, const HostSummary* h, bool busy) {
    // With no account both rights are false, so every role-gated control is hidden.
    const bool manager = a && a->isManager, force = a && a->canForce;
    bool visible = true;
    switch (rule.who) {
        case Who::everyone: break;
        case Who::canForce: visible = force; break;
        case Who::canForceOnForceAllowedHost: visible = force && h && h->forceAllowed; break;
        case Who::manager: visible = manager; break;
        case Who::signedIn: visible = a.has_value(); break;
        // This needs an account whose tenant name is set; account() sets one only when its tenant
        // flag is true, so the plain manager role below lacks it.
        case Who::withTenant: visible = a && a->tenantName; break;
    }
    // Host-bound controls are hidden without a host, whatever the role allows.
    if (rule.needsHost && !h) visible = false;
    // Enablement is worked out even for hidden controls, but the return masks it with visible.
    bool enabled = true;
    switch (rule.when) {
        case When::always: break;
        case When::online: enabled = h && h->online; break;
        case When::onlineAndForceAllowed: enabled = h && h->online && h->forceAllowed; break;
        case When::notBusy: enabled = !busy; break;
        case When::never: enabled = false; break;
    }
    return {visible, visible && enabled};
}

}  // namespace

TEST(HostGating, EveryRuleNamesEveryControl) {
    // The sizes match and each listed control has a rule, so a control added without a rule fails
    // here first.
    EXPECT_EQ(kRules.size(), allHostControls.size());
    for (auto control : allHostControls) EXPECT_TRUE(kRules.count(control)) << hostControlName(control);
}

TEST(HostGating, MatrixOfRolesHostStatesAndControls) {
    const Role roles[] = {
        {"technician", account(false, false, true)},
        {"technician who can force", account(false, true, true)},
        {"manager", account(true, false, false)},
        {"manager who can force", account(true, true, true)},
        {"no account", std::nullopt},
    };
    // Five roles times two presence states, two force settings and two busy flags gives 40
    // gatings, each checked over every control.
    for (const auto& role : roles) {
        for (bool online : {true, false}) {
            for (bool forceAllowed : {true, false}) {
                for (bool busy : {false, true}) {
                    HostSummary h = aidra::testing::host("h", "Mac", online);
                    h.forceAllowed = forceAllowed;
                    // In kRules, busy only disables the notBusy controls, the two favourite
                    // toggles.
                    const HostGating gating(role.account, busy);
                    for (auto control : allHostControls) {
                        EXPECT_EQ(gating.state(control, &h), expected(kRules.at(control), role.account, &h, busy))
                            << role.name << (online ? " online" : " offline")
                            << (forceAllowed ? " force allowed" : " force refused") << (busy ? " busy " : " ")
                            << hostControlName(control);
                    }
                }
            }
        }
    }
}

TEST(HostGating, WithoutASelectedHost) {
    const HostGating gating(account(true, true, true), false);
    // This account holds every right, so only the missing host can hide a control here.
    for (auto control : allHostControls)
        EXPECT_EQ(gating.state(control, nullptr), expected(kRules.at(control), account(true, true, true), nullptr, false))
            << hostControlName(control);
    // The toolbar's connect button and the Actions menu's forced session are disabled, not hidden.
    EXPECT_EQ(gating.state(HostControl::toolbarConnect, nullptr), (ControlState{true, false}));
    EXPECT_EQ(gating.state(HostControl::actionsForce, nullptr), (ControlState{true, false}));
}

TEST(HostGating, TheTwoRightsAreIndependent) {
    HostSummary h = aidra::testing::host("h", "Mac", true);
    h.forceAllowed = true;
    // One account is a manager without force; the other can force but is not a manager.
    const HostGating manager(account(true, false, false), false), forcer(account(false, true, false), false);
    // Force controls follow the force right alone.
    for (auto c : {HostControl::rowForce, HostControl::detailForce, HostControl::actionsForce}) {
        EXPECT_FALSE(manager.state(c, &h).visible) << hostControlName(c);
        EXPECT_EQ(forcer.state(c, &h), (ControlState{true, true})) << hostControlName(c);
    }
    // Manager-only controls follow the manager right alone.
    for (auto c : {HostControl::rowCatalogue, HostControl::rowRemove, HostControl::actionsEnrol,
                   HostControl::actionsWorkspaces, HostControl::emptyEnrol}) {
        EXPECT_EQ(manager.state(c, &h), (ControlState{true, true})) << hostControlName(c);
        EXPECT_FALSE(forcer.state(c, &h).visible) << hostControlName(c);
    }
    // A host that refuses forced access: the row keeps a disabled item, the detail bar has none.
    h.forceAllowed = false;
    EXPECT_EQ(forcer.state(HostControl::rowForce, &h), (ControlState{true, false}));
    EXPECT_EQ(forcer.state(HostControl::detailForce, &h), (ControlState{false, false}));
}
