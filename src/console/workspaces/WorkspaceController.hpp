#pragma once
// The state and operations behind the managers' workspace sheet: the company's client
// workspaces, the technicians who can receive a delegation, the delegations of the
// selected workspace, the form's values, one operation at a time with its error or
// notice, and the change that waits for confirmation.
//
// Every operation is a guarded run: it starts only for a signed-in manager while the
// controller is active and idle, captures the account, the service object and the
// generation, and applies each answer only while all three are still current. A
// deactivation bumps the generation, so whatever is in flight then changes nothing.
// Everything runs on the executor given (the main thread).
//
//   auto workspaces = aidra::WorkspaceController::make(model, mainExecutor);
//   workspaces->setObserver([&] { form.render(); });
//   workspaces->setActive(true);
//   workspaces->refresh();
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/workspaces/WorkspaceModel.hpp"
#include "console/workspaces/WorkspacePending.hpp"
#include "core/dispatch/Executor.hpp"

namespace aidra {

class WorkspaceController : public std::enable_shared_from_this<WorkspaceController> {
public:
    using Pending = WorkspacePending;
    using WallClock = std::function<Date()>;

    // One choice of the duration picker; 0 hours stands for permanent.
    struct DurationChoice {
        std::string label;
        int hours;
        bool operator==(const DurationChoice&) const = default;
    };

    // What a guarded run captured when it started.
    struct RunContext {
        std::string accountID;
        std::shared_ptr<WorkspaceService> api;
        std::uint64_t generation = 0;
    };
    // Ends a run: with the failure, or none (done, or stopped by the guard).
    using Finish = std::function<void(std::optional<ServiceFailure>)>;
    using Operation = std::function<void(const RunContext&, Finish)>;

    // wallClock: the time a grant's end is counted from and delegations are labelled at.
    static std::shared_ptr<WorkspaceController> make(std::shared_ptr<WorkspaceModel> model, ExecutorRef executor,
                                                     WallClock wallClock = [] { return std::chrono::system_clock::now(); });

    bool active() const noexcept { return active_; }
    // The sheet sets it each time it is shown.
    void setActive(bool active) { active_ = active; }
    std::uint64_t generation() const noexcept { return generation_; }

    // Observable state; the observer is called after each change.
    const std::vector<WorkspaceSummary>& items() const noexcept { return items_; }
    const std::vector<OperatorSummary>& operators() const noexcept { return operators_; }
    const std::vector<WorkspaceAccess>& accesses() const noexcept { return accesses_; }
    const std::string& selected() const noexcept { return selected_; }
    const std::string& newName() const noexcept { return newName_; }
    const std::string& editName() const noexcept { return editName_; }
    const std::string& selectedOperator() const noexcept { return selectedOperator_; }
    int hours() const noexcept { return hours_; }
    const std::string& hostID() const noexcept { return hostID_; }
    const std::string& destination() const noexcept { return destination_; }  // empty: the common fleet
    bool busy() const noexcept { return busy_; }
    const std::string& error() const noexcept { return error_; }
    const std::string& notice() const noexcept { return notice_; }
    const std::optional<Pending>& pending() const noexcept { return pending_; }
    void setObserver(std::function<void()> changed) { observer_ = std::move(changed); }

    // The form's bindings. A change of selected must be followed by selectionChanged().
    void setSelected(std::string id);
    void setNewName(std::string name);
    void setEditName(std::string name);
    void setSelectedOperator(std::string id);
    void setHours(int hours);
    void setHostID(std::string id);
    void setDestination(std::string id);
    void setPending(std::optional<Pending> change);

    // The first item whose id is selected.
    std::optional<WorkspaceSummary> selectedWorkspace() const;

    // Operations; `done` runs once the operation is over (or refused). None queues: a call
    // made while another operation runs is lost.
    void refresh(std::function<void()> done = {});
    void selectionChanged(std::function<void()> done = {});
    void loadAccesses(std::function<void()> done = {});
    void create(std::string name, std::function<void()> done = {});
    void rename(std::string workspaceID, std::string name, std::function<void()> done = {});
    void perform(Operation operation, std::function<void()> done = {});
    // "Confirmer": runs the change the dialog showed, even though pending was cleared.
    void confirm(Pending change, std::function<void()> done = {});
    void deactivate();

    // The changes the form's buttons build; none when the form's choice matches nothing.
    std::optional<Pending> archiveSelected() const;
    // The end is the press plus hours x 3600 s, fixed now; no end for 0 (permanent).
    std::optional<Pending> grantSelected(Date pressedAt) const;
    std::optional<Pending> revokeSelected(const WorkspaceAccess& access) const;
    std::optional<Pending> moveSelected() const;

    // "1 heure" 1, "8 heures" 8, "24 heures" 24, "7 jours" 168, "30 jours" 720, "Permanent" 0.
    static std::vector<DurationChoice> durationChoices();
    // "Révoqué", "Permanent", "Expiré" or "Jusqu’au {0}".
    static std::string accessLabel(const WorkspaceAccess& access, Date now);
    std::string accessLabel(const WorkspaceAccess& access) const { return accessLabel(access, wallClock_()); }

private:
    WorkspaceController(std::shared_ptr<WorkspaceModel> model, ExecutorRef executor, WallClock wallClock);

    bool isCurrent(const RunContext& run) const;
    void guardedRun(Operation body, std::function<void()> done);
    // Sends one request; its answer comes back on the executor. A failure finishes the
    // run; a success goes on with `then` only while the guard holds, else the run stops.
    template <class T>
    void await(const RunContext& run, std::function<void(WorkspaceService&, WorkspaceService::Answer<T>)> request,
               Finish finish, std::function<void(T)> then);
    void afterHostRefresh(const RunContext& run, Finish finish, std::function<void()> then);

    void reloadLists(const RunContext& run, Finish finish);
    void fetchAccesses(const RunContext& run, Finish finish);
    void submitCreate(const RunContext& run, std::string name, Finish finish);
    void submitRename(const RunContext& run, std::string id, std::string name, Finish finish);
    void executePending(const RunContext& run, const Pending& change, Finish finish);
    // The delegation fetch, then the notice.
    Finish thenNotice(const RunContext& run, std::string notice, Finish finish);

    // Sets a published field; the observer hears of real changes only.
    template <class T>
    void assign(T& field, T value) {
        if (field == value) return;
        field = std::move(value);
        changed();
    }
    void changed();

    const std::shared_ptr<WorkspaceModel> model_;
    const ExecutorRef executor_;
    const WallClock wallClock_;
    std::function<void()> observer_;

    bool active_ = true;
    std::uint64_t generation_ = 0;

    std::vector<WorkspaceSummary> items_;
    std::vector<OperatorSummary> operators_;
    std::vector<WorkspaceAccess> accesses_;
    std::string selected_;
    std::string newName_;
    std::string editName_;
    std::string selectedOperator_;
    int hours_ = 24;
    std::string hostID_;
    std::string destination_;
    bool busy_ = false;
    std::string error_;
    std::string notice_;
    std::optional<Pending> pending_;
};

}  // namespace aidra
