// The bodies of the workspace controller's guarded runs: each request's answer comes
// back on the executor and is applied only while the guard still holds.
#include <algorithm>

#include "console/workspaces/WorkspaceController.hpp"
#include "core/l10n/AidraLocalization.hpp"

namespace aidra {

// Hands the request its answer callback and posts that answer onto the executor before looking at
// it. A failure goes to finish even when the run is no longer current. A success with the guard
// gone ends the run with no failure, and a success with the guard held goes to `then`, which from
// then on owns the run and must end it by calling finish itself or passing finish to a later step.
template <class T>
void WorkspaceController::await(const RunContext& run,
                                std::function<void(WorkspaceService&, WorkspaceService::Answer<T>)> request,
                                Finish finish, std::function<void(T)> then) {
    request(*run.api, [self = shared_from_this(), run, finish = std::move(finish),
                       then = std::move(then)](ServiceResult<T> result) mutable {
        self->executor_->post([self, run, finish = std::move(finish), then = std::move(then), result = std::move(result)] {
            if (!result.ok()) return finish(result.failure());
            if (!self->isCurrent(run)) return finish(std::nullopt);
            then(result.value());
        });
    });
}

// refreshHosts has no failure to report, so only the guard is checked, after the callback is
// posted once more onto the executor; `then` must end the run itself.
void WorkspaceController::afterHostRefresh(const RunContext& run, Finish finish, std::function<void()> then) {
    model_->refreshHosts([self = shared_from_this(), run, finish = std::move(finish), then = std::move(then)] {
        self->executor_->post([self, run, finish, then] {
            if (!self->isCurrent(run)) return finish(std::nullopt);
            then();
        });
    });
}

// Wraps finish so the notice appears only after the wrapped step succeeded, such as the delegation
// fetch after a grant. A failure passes through with no notice, and a lost guard still ends the
// run with no failure but leaves the notice as it was.
WorkspaceController::Finish WorkspaceController::thenNotice(const RunContext& run, std::string notice, Finish finish) {
    return [self = shared_from_this(), run, notice = std::move(notice), finish = std::move(finish)](
               std::optional<ServiceFailure> failure) {
        if (failure) return finish(std::move(failure));
        if (self->isCurrent(run)) self->assign(self->notice_, notice);
        finish(std::nullopt);
    };
}

// Each answer is posted onto the executor before it is stored, so both slots of the shared Lists
// are written on the same thread. bothArrived is copied into both callbacks and does nothing until
// the second answer is in, whichever comes first. If both lists fail, the workspaces' failure is
// the one reported.
void WorkspaceController::reloadLists(const RunContext& run, Finish finish) {
    // Both lists are asked at once; the run goes on once both answered, the workspaces'
    // failure first.
    struct Lists {
        std::optional<ServiceResult<std::vector<WorkspaceSummary>>> workspaces;
        std::optional<ServiceResult<std::vector<OperatorSummary>>> operators;
    };
    const auto lists = std::make_shared<Lists>();
    const auto self = shared_from_this();
    const auto bothArrived = [self, run, lists, finish] {
        if (!lists->workspaces || !lists->operators) return;
        if (!lists->workspaces->ok()) return finish(lists->workspaces->failure());
        if (!lists->operators->ok()) return finish(lists->operators->failure());
        // The guard is checked only after both answers and their failures, so a failure is still
        // reported after deactivation.
        if (!self->isCurrent(run)) return finish(std::nullopt);

        self->assign(self->items_, lists->workspaces->value());
        std::vector<OperatorSummary> technicians;
        // Keeps only operators whose role and status match these exact strings; everyone else is
        // left out of the picker.
        for (const auto& o : lists->operators->value())
            if (o.role == "technician" && o.status == "active") technicians.push_back(o);
        self->assign(self->operators_, technicians);

        // Keeps the current selection if it is still listed, else takes the first item, else
        // empty. Example: selected "b" with the list now [a, c] gives "a"; an empty list gives "".
        const auto& items = self->items_;
        if (!std::any_of(items.begin(), items.end(), [&](const WorkspaceSummary& w) { return w.id == self->selected_; }))
            self->assign(self->selected_, items.empty() ? std::string() : items.front().id);
        if (!std::any_of(technicians.begin(), technicians.end(),
                         [&](const OperatorSummary& o) { return o.id == self->selectedOperator_; }))
            self->assign(self->selectedOperator_, technicians.empty() ? std::string() : technicians.front().id);
        // Checked against the model's host list as it stands now; no host refresh is made here.
        const auto hosts = self->model_->hosts();
        if (!std::any_of(hosts.begin(), hosts.end(), [&](const HostSummary& h) { return h.id == self->hostID_; }))
            self->assign(self->hostID_, hosts.empty() ? std::string() : hosts.front().id);
        const auto workspace = self->selectedWorkspace();
        // The edit field and the move destination follow the selection, so an empty selection
        // leaves an empty name and the common fleet as destination.
        self->assign(self->editName_, workspace ? workspace->name : std::string());
        self->assign(self->destination_, self->selected_);
        // finish is passed on, so the refresh ends only after the selected workspace's delegations
        // are loaded.
        self->fetchAccesses(run, finish);
    };
    run.api->listWorkspaces([self, lists, bothArrived](ServiceResult<std::vector<WorkspaceSummary>> result) {
        self->executor_->post([lists, bothArrived, result] {
            lists->workspaces.emplace(result);
            bothArrived();
        });
    });
    run.api->listOperators([self, lists, bothArrived](ServiceResult<std::vector<OperatorSummary>> result) {
        self->executor_->post([lists, bothArrived, result] {
            lists->operators.emplace(result);
            bothArrived();
        });
    });
}

void WorkspaceController::fetchAccesses(const RunContext& run, Finish finish) {
    // With no workspace selected, no request is sent and the list is cleared while the guard
    // holds.
    if (selected_.empty()) {
        if (isCurrent(run)) assign(accesses_, {});
        return finish(std::nullopt);
    }
    // The selection is copied at send time so the answer can be compared with the selection when
    // it arrives.
    const std::string asked = selected_;
    await<std::vector<WorkspaceAccess>>(
        run, [asked](WorkspaceService& s, auto answer) { s.listAccess(asked, std::move(answer)); }, finish,
        [self = shared_from_this(), asked, finish](std::vector<WorkspaceAccess> accesses) {
            // The list of a workspace that is no longer selected is dropped.
            if (self->selected_ == asked) self->assign(self->accesses_, std::move(accesses));
            finish(std::nullopt);
        });
}

// Creates the workspace, then reloads the workspace list, then selects the new one. The delegation
// list is cleared rather than fetched, and the name field is cleared only on success; the
// technician list is not reloaded.
void WorkspaceController::submitCreate(const RunContext& run, std::string name, Finish finish) {
    const auto self = shared_from_this();
    await<WorkspaceSummary>(
        run, [name](WorkspaceService& s, auto answer) { s.createWorkspace(name, std::move(answer)); }, finish,
        [self, run, finish](WorkspaceSummary created) {
            self->await<std::vector<WorkspaceSummary>>(
                run, [](WorkspaceService& s, auto answer) { s.listWorkspaces(std::move(answer)); }, finish,
                [self, created, finish](std::vector<WorkspaceSummary> items) {
                    self->assign(self->items_, std::move(items));
                    self->assign(self->selected_, created.id);
                    self->assign(self->newName_, std::string());
                    self->assign(self->editName_, created.name);
                    self->assign(self->destination_, self->selected_);
                    self->assign(self->accesses_, {});
                    self->assign(self->notice_, tr("Client créé. Attribuez ses accès puis rattachez ses postes."));
                    finish(std::nullopt);
                });
        });
}

// Renames with the archive flag false, reloads the workspace list, then refreshes the hosts; the
// notice is set only once the host refresh is over and the guard still holds. The selection and
// the edit field are left as they are.
void WorkspaceController::submitRename(const RunContext& run, std::string id, std::string name, Finish finish) {
    const auto self = shared_from_this();
    await<Done>(
        run, [id, name](WorkspaceService& s, auto answer) { s.updateWorkspace(id, name, false, std::move(answer)); }, finish,
        [self, run, finish](Done) {
            self->await<std::vector<WorkspaceSummary>>(
                run, [](WorkspaceService& s, auto answer) { s.listWorkspaces(std::move(answer)); }, finish,
                [self, run, finish](std::vector<WorkspaceSummary> items) {
                    self->assign(self->items_, std::move(items));
                    self->afterHostRefresh(run, finish, [self, finish] {
                        self->assign(self->notice_, tr("Nom mis à jour."));
                        finish(std::nullopt);
                    });
                });
        });
}

// change is taken by reference, so each case copies the values its callbacks need before sending.
// Archive, grant and revoke end with a delegation fetch wrapped by thenNotice; move refreshes the
// hosts instead.
void WorkspaceController::executePending(const RunContext& run, const Pending& change, Finish finish) {
    const auto self = shared_from_this();
    switch (change.kind()) {
        case Pending::Case::archive: {
            const WorkspaceSummary w = *change.workspace();
            // Only the final delegation fetch goes through `noticed`; the earlier requests report
            // their failures through plain finish, so no notice appears after them.
            const Finish noticed = thenNotice(run, tr("Client archivé ; son historique est conservé."), finish);
            await<Done>(
                run, [w](WorkspaceService& s, auto answer) { s.updateWorkspace(w.id, w.name, true, std::move(answer)); },
                finish, [self, run, finish, noticed](Done) {
                    self->await<std::vector<WorkspaceSummary>>(
                        run, [](WorkspaceService& s, auto answer) { s.listWorkspaces(std::move(answer)); }, finish,
                        [self, run, noticed](std::vector<WorkspaceSummary> items) {
                            self->assign(self->items_, std::move(items));
                            // After an archive the selection moves to the first listed workspace,
                            // or empty, whatever was selected before.
                            self->assign(self->selected_, self->items_.empty() ? std::string() : self->items_.front().id);
                            self->fetchAccesses(run, noticed);
                        });
                });
            return;
        }
        case Pending::Case::grant: {
            // Dereferenced without checks: WorkspacePending::grant always sets both the workspace
            // and the technician.
            const std::string ws = change.workspace()->id, op = change.technician()->id;
            const std::optional<Date> end = change.end();
            const Finish noticed = thenNotice(run, tr("Accès attribué ; le titulaire doit se reconnecter."), finish);
            await<Done>(
                run, [ws, op, end](WorkspaceService& s, auto answer) { s.grantAccess(ws, op, end, std::move(answer)); },
                finish, [self, run, noticed](Done) { self->fetchAccesses(run, noticed); });
            return;
        }
        case Pending::Case::revoke: {
            // The revoked operator comes from the access record, not from the technician slot,
            // which revoke leaves empty.
            const std::string ws = change.workspace()->id, op = change.access()->operatorID;
            const Finish noticed = thenNotice(run, tr("Accès révoqué et séances du titulaire coupées."), finish);
            await<Done>(
                run, [ws, op](WorkspaceService& s, auto answer) { s.revokeAccess(ws, op, std::move(answer)); }, finish,
                [self, run, noticed](Done) { self->fetchAccesses(run, noticed); });
            return;
        }
        case Pending::Case::move: {
            const std::string host = change.host()->id;
            // No destination becomes no workspace ID, which the service reads as the common fleet.
            const std::optional<std::string> ws = change.workspace() ? std::optional(change.workspace()->id) : std::nullopt;
            await<Done>(
                run, [host, ws](WorkspaceService& s, auto answer) { s.moveHost(host, ws, std::move(answer)); }, finish,
                [self, run, finish](Done) {
                    self->afterHostRefresh(run, finish, [self, finish] {
                        self->assign(self->notice_, tr("Poste déplacé ; une nouvelle liaison est nécessaire."));
                        finish(std::nullopt);
                    });
                });
            return;
        }
    }
}

}  // namespace aidra
