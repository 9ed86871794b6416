/*
 * Backs the workspace management form, which only a signed-in manager can use. The setters change
 * the form fields through assign. Each server action goes through guardedRun, which refuses while
 * busy or not allowed, then takes a RunContext snapshot of account id, service and generation. It
 * sets busy and clears error, notice and pending, and its completion reports a failure only while
 * isCurrent still holds for that snapshot. deactivate moves the generation on and empties the
 * form, so completions arriving later do not write an error or clear busy. archiveSelected,
 * grantSelected, revokeSelected and moveSelected build pending changes from the form, and confirm
 * runs one of them.
 */
#include "console/workspaces/WorkspaceController.hpp"

#include <algorithm>

#include "core/l10n/AidraLocalization.hpp"

namespace aidra {
namespace {

// This is a linear search returning the first match, or nullptr when no workspace has that id.
const WorkspaceSummary* workspaceWithID(const std::vector<WorkspaceSummary>& items, const std::string& id) {
    const auto it = std::find_if(items.begin(), items.end(), [&](const WorkspaceSummary& w) { return w.id == id; });
    return it == items.end() ? nullptr : &*it;
}

}  // namespace

// The constructor is private so that the controller always lives in a shared_ptr; guardedRun
// relies on shared_from_this.
std::shared_ptr<WorkspaceController> WorkspaceController::make(std::shared_ptr<WorkspaceModel> model,
                                                               ExecutorRef executor, WallClock wallClock) {
    return std::shared_ptr<WorkspaceController>(
        new WorkspaceController(std::move(model), std::move(executor), std::move(wallClock)));
}

WorkspaceController::WorkspaceController(std::shared_ptr<WorkspaceModel> model, ExecutorRef executor, WallClock wallClock)
    : model_(std::move(model)), executor_(std::move(executor)), wallClock_(std::move(wallClock)) {}

// --- Bindings ----------------------------------------------------------------------------

void WorkspaceController::changed() {
    if (observer_) observer_();
}

void WorkspaceController::setSelected(std::string id) { assign(selected_, std::move(id)); }
void WorkspaceController::setNewName(std::string name) { assign(newName_, std::move(name)); }
void WorkspaceController::setEditName(std::string name) { assign(editName_, std::move(name)); }
void WorkspaceController::setSelectedOperator(std::string id) { assign(selectedOperator_, std::move(id)); }
void WorkspaceController::setHours(int hours) { assign(hours_, hours); }
void WorkspaceController::setHostID(std::string id) { assign(hostID_, std::move(id)); }
void WorkspaceController::setDestination(std::string id) { assign(destination_, std::move(id)); }
void WorkspaceController::setPending(std::optional<Pending> change) { assign(pending_, std::move(change)); }

// The result is a copy, so it stays valid after items_ is reloaded.
std::optional<WorkspaceSummary> WorkspaceController::selectedWorkspace() const {
    const WorkspaceSummary* w = workspaceWithID(items_, selected_);
    return w ? std::optional<WorkspaceSummary>(*w) : std::nullopt;
}

// --- The guard and the guarded run --------------------------------------------------------

bool WorkspaceController::isCurrent(const RunContext& run) const {
    // A run stays current only while the controller is active with the same generation, signed in,
    // still a manager on the same account, and using the same service instance.
    if (!active_ || generation_ != run.generation || !model_->isAuthenticated()) return false;
    const auto account = model_->account();
    return account && account->isManager && account->id == run.accountID && model_->workspaceService() == run.api;
}

void WorkspaceController::guardedRun(Operation body, std::function<void()> done) {
    const auto account = model_->account();
    auto api = model_->workspaceService();
    // A refused run still calls done, so the caller's continuation runs; a second action while one
    // is busy is dropped this way rather than queued.
    if (!active_ || busy_ || !model_->isAuthenticated() || !account || !account->isManager || !api) {
        if (done) done();
        return;
    }
    // The snapshot is taken before the body starts, so the completion compares against the state
    // at launch, not at finish.
    const RunContext run{account->id, std::move(api), generation_};
    assign(busy_, true);
    assign(error_, std::string());
    assign(notice_, std::string());
    setPending(std::nullopt);
    // The completion holds a strong reference, which keeps the controller alive until the body
    // finishes.
    body(run, [self = shared_from_this(), run, done = std::move(done)](std::optional<ServiceFailure> failure) {
        // A failure from a stale run is swallowed, so an old answer never shows an error over a
        // newer state.
        if (failure && self->isCurrent(run))
            self->assign(self->error_, failure->apiError() ? failure->message()
                                                           : tr("La gestion des clients n’a pas abouti. Réessayez."));
        // After a deactivation the run leaves busy alone: a newer run may own it.
        if (self->generation_ == run.generation) self->assign(self->busy_, false);
        if (done) done();
    });
}

// --- Entries ---------------------------------------------------------------------------------

void WorkspaceController::refresh(std::function<void()> done) {
    guardedRun([this](const RunContext& run, Finish finish) { reloadLists(run, std::move(finish)); }, std::move(done));
}

void WorkspaceController::loadAccesses(std::function<void()> done) {
    guardedRun([this](const RunContext& run, Finish finish) { fetchAccesses(run, std::move(finish)); }, std::move(done));
}

// The edit name is set to the newly selected workspace's name, or emptied if it is not listed; the
// move destination defaults to that workspace, and the old accesses are cleared before the reload.
void WorkspaceController::selectionChanged(std::function<void()> done) {
    setPending(std::nullopt);
    const auto workspace = selectedWorkspace();
    assign(editName_, workspace ? workspace->name : std::string());
    assign(destination_, selected_);
    assign(accesses_, {});
    loadAccesses(std::move(done));
}

void WorkspaceController::create(std::string name, std::function<void()> done) {
    // name is captured by value, so the body sees the name as it was when the action started.
    guardedRun([this, name = std::move(name)](const RunContext& run,
                                              Finish finish) { submitCreate(run, name, std::move(finish)); },
               std::move(done));
}

void WorkspaceController::rename(std::string workspaceID, std::string name, std::function<void()> done) {
    guardedRun([this, id = std::move(workspaceID), name = std::move(name)](
                   const RunContext& run, Finish finish) { submitRename(run, id, name, std::move(finish)); },
               std::move(done));
}

void WorkspaceController::perform(Operation operation, std::function<void()> done) {
    guardedRun(std::move(operation), std::move(done));
}

void WorkspaceController::confirm(Pending change, std::function<void()> done) {
    // The change is captured by value, because guardedRun clears pending_ before the body runs.
    perform([this, change = std::move(change)](const RunContext& run,
                                               Finish finish) { executePending(run, change, std::move(finish)); },
            std::move(done));
}

void WorkspaceController::deactivate() {
    // Raising the generation invalidates every RunContext already in flight.
    active_ = false;
    ++generation_;
    // busy_ is forced off here, because the stale run's completion will no longer clear it.
    assign(busy_, false);
    assign(items_, {});
    assign(operators_, {});
    assign(accesses_, {});
    setPending(std::nullopt);
    // hours_ is not in this list and keeps its value.
    for (std::string* field : {&selected_, &selectedOperator_, &hostID_, &destination_, &newName_, &editName_, &error_,
                               &notice_})
        assign(*field, std::string());
}

// --- Changes built from the form -----------------------------------------------------------

std::optional<WorkspacePending> WorkspaceController::archiveSelected() const {
    const auto workspace = selectedWorkspace();
    if (!workspace) return std::nullopt;
    return Pending::archive(*workspace);
}

std::optional<WorkspacePending> WorkspaceController::grantSelected(Date pressedAt) const {
    const auto workspace = selectedWorkspace();
    const auto technician = std::find_if(operators_.begin(), operators_.end(),
                                         [this](const OperatorSummary& o) { return o.id == selectedOperator_; });
    if (!workspace || technician == operators_.end()) return std::nullopt;
    std::optional<Date> end;
    // Zero hours gives no end date. Otherwise the end is pressedAt plus hours times 3600 seconds;
    // for example 24 gives 86400 seconds after the button press.
    if (hours_ != 0)
        end = pressedAt + std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(hours_ * 3600.0));
    return Pending::grant(*workspace, *technician, end);
}

std::optional<WorkspacePending> WorkspaceController::revokeSelected(const WorkspaceAccess& access) const {
    const auto workspace = selectedWorkspace();
    if (!workspace) return std::nullopt;
    return Pending::revoke(*workspace, access);
}

std::optional<WorkspacePending> WorkspaceController::moveSelected() const {
    const auto hosts = model_->hosts();
    // The host is looked up in the model's host list, not in this controller's state, so an
    // unknown hostID_ gives nullopt.
    const auto host = std::find_if(hosts.begin(), hosts.end(), [this](const HostSummary& h) { return h.id == hostID_; });
    if (host == hosts.end()) return std::nullopt;
    const WorkspaceSummary* destination = workspaceWithID(items_, destination_);
    // A destination that is not a listed workspace, such as an empty one, is passed on as no
    // workspace.
    return Pending::move(*host, destination ? std::optional<WorkspaceSummary>(*destination) : std::nullopt);
}

// --- Texts --------------------------------------------------------------------------------------

std::vector<WorkspaceController::DurationChoice> WorkspaceController::durationChoices() {
    // The hour counts match grantSelected: 7 days is 168 hours, 30 days is 720, and 0 means
    // permanent.
    return {{tr("1 heure"), 1},   {tr("8 heures"), 8},  {tr("24 heures"), 24},
            {tr("7 jours"), 168}, {tr("30 jours"), 720}, {tr("Permanent"), 0}};
}

std::string WorkspaceController::accessLabel(const WorkspaceAccess& access, Date now) {
    // Revocation is checked before expiry, so a revoked access reads as revoked even after its end
    // date.
    if (access.revokedAt) return tr("Révoqué");
    if (!access.expiresAt) return tr("Permanent");
    // An end date exactly equal to now already counts as expired.
    if (*access.expiresAt <= now) return tr("Expiré");
    return tr("Jusqu’au {0}", {AidraLocalization::date(*access.expiresAt, true, AidraLanguage::current())});
}

}  // namespace aidra
