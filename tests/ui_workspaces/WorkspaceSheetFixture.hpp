/*
 * Shared fixture for the workspace sheet tests. It seeds the scripted model with two hosts and a
 * tenant name, and fixes the clients, technicians and delegations the tests answer with. Service
 * calls wait in the deferred service until a test answers them through answer or answerRefresh;
 * both settle afterwards, so the sheet has reacted before the next check. find, choose and click
 * look widgets up by object name and fail the test when one is missing.
 */
#pragma once
// The workspace sheets over the scripted model and a deferred workspace service: two
// clients, two technicians, a delegation of each kind and two hosts.
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "support/SheetHarness.hpp"

namespace aidra::testing {

inline const std::string kW1 = "aaaaaaaa-0000-4000-8000-000000000001";
inline const std::string kW2 = "aaaaaaaa-0000-4000-8000-000000000002";
inline const WorkspaceSummary kMartin{kW1, "Cabinet Martin"};
inline const WorkspaceSummary kDupont{kW2, "Dupont & fils"};
inline const OperatorSummary kLea{"bbbbbbbb-0000-4000-8000-00000000000a", "Léa Roux", "technician", "active"};
// The markup in this display name lets tests check that it is shown literally, as plain text.
inline const OperatorSummary kTheo{"bbbbbbbb-0000-4000-8000-00000000000b", "Théo <b>Blanc</b>", "technician", "active"};
inline const WorkspaceAccess kTheoAccess{kTheo.id, kTheo.displayName, std::nullopt, std::nullopt};
// A delegation with a revocation time; the sheet lists it as revoked and offers no revoke button
// for it.
inline const WorkspaceAccess kRevokedAccess{kLea.id, kLea.displayName, std::nullopt,
                                            Date{} + std::chrono::seconds(1700000000)};

// Sets only the id, name and client name, and leaves the other HostSummary fields at their
// defaults. A host without a client name is listed in the common fleet.
inline HostSummary host(std::string id, std::string name, std::optional<std::string> workspace = std::nullopt) {
    HostSummary h;
    h.id = std::move(id);
    h.name = std::move(name);
    h.workspaceName = std::move(workspace);
    return h;
}

class WorkspaceSheetTest : public SheetHarness {
protected:
    WorkspaceSheetTest() {
        model->hostList = {host("cccccccc-0000-4000-8000-000000000001", "Accueil", "Cabinet Martin"),
                           host("cccccccc-0000-4000-8000-000000000002", "Compta")};
        model->signedIn->tenantName = "Ostrel Démo SA";
    }

    template <class T, class R>
    void answer(std::deque<DeferredWorkspaceService::Call<T>>& calls, R&& result) {
        // An ASSERT inside a void helper returns from the helper only, so a missing call ends the
        // helper here without answering anything.
        ASSERT_FALSE(calls.empty());
        DeferredWorkspaceService::answer(calls, std::forward<R>(result));
        settle();
    }
    // Answers the refresh's two lists and the delegations of the selected client.
    void answerRefresh(std::vector<WorkspaceSummary> items = {kMartin, kDupont},
                       std::vector<OperatorSummary> operators = {kLea, kTheo},
                       std::vector<WorkspaceAccess> accesses = {kTheoAccess, kRevokedAccess}) {
        answer(service->workspaceLists, std::move(items));
        answer(service->operatorLists, std::move(operators));
        // Delegations are answered only when a request for them is queued. With an empty client
        // list, none may have been made.
        if (!service->accessLists.empty()) answer(service->accessLists, std::move(accesses));
    }

    template <class T = QWidget>
    T* find(const QWidget* root, const char* name) const {
        return shown<T>(root, QLatin1String(name));
    }
    // What a person choosing in a picker does.
    static void choose(QComboBox* picker, const std::string& value) {
        ASSERT_TRUE(picker);
        // findData matches item data, not the shown text, so tests pass ids or values such as
        // "168" or "common".
        const int index = picker->findData(QString::fromStdString(value));
        ASSERT_GE(index, 0) << value;
        picker->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which Qt sends only for user choices. Emitting
        // it by hand makes code that listens for activated react as it would to a real pick.
        emit picker->activated(index);
    }
    void click(const QWidget* root, const char* name) {
        auto* b = find<QPushButton>(root, name);
        ASSERT_TRUE(b) << name;
        // Requiring the button to be enabled turns a click on a disabled control into a failure
        // instead of a silent no-op.
        ASSERT_TRUE(b->isEnabled()) << name;
        b->click();
        settle();
    }
};

}  // namespace aidra::testing
