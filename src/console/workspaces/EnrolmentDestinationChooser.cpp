/*
 * Drives the sheet that picks an enrolment destination before the enrolment itself. load asks the
 * workspace service for the list, and the answer is posted back onto the executor. There it is
 * applied only if it still belongs to the latest load, the same service and the same account, and
 * a success records that service and account in loadedAPI_ and loadedActor_. proceed checks that
 * snapshot again before asking the model for an enrolment controller. Signing out or an identity
 * change clears the list and closes the sheet, and every state change reaches the observer through
 * changed.
 */
#include "console/workspaces/EnrolmentDestinationChooser.hpp"

#include <algorithm>

#include "core/l10n/AidraLocalization.hpp"

namespace aidra {

// The constructor is private so that instances exist only under a shared_ptr, which weak_from_this
// in load needs.
std::shared_ptr<EnrolmentDestinationChooser> EnrolmentDestinationChooser::make(std::shared_ptr<WorkspaceModel> model,
                                                                               ExecutorRef executor,
                                                                               std::function<void()> close) {
    return std::shared_ptr<EnrolmentDestinationChooser>(
        new EnrolmentDestinationChooser(std::move(model), std::move(executor), std::move(close)));
}

EnrolmentDestinationChooser::EnrolmentDestinationChooser(std::shared_ptr<WorkspaceModel> model, ExecutorRef executor,
                                                         std::function<void()> close)
    : model_(std::move(model)), executor_(std::move(executor)), close_(std::move(close)) {}

// Setting the same value again does not notify the observer.
void EnrolmentDestinationChooser::setSelected(std::string value) {
    if (selected_ == value) return;
    selected_ = std::move(value);
    changed();
}

std::vector<PickerEntry> EnrolmentDestinationChooser::choices() const {
    // The two fixed entries use the choose and common sentinels as ids, and the workspaces follow
    // in their loaded order.
    std::vector<PickerEntry> entries{{std::string(choose), tr("Choisir…")},
                                     {std::string(common), tr("Parc commun — tous les techniciens")}};
    for (const auto& w : items_) entries.push_back({w.id, w.name});
    return entries;
}

std::optional<std::string> EnrolmentDestinationChooser::accountID() const {
    const auto account = model_->account();
    // A signed-out model gives nullopt, which load and proceed compare like any other account id.
    return account ? std::optional<std::string>(account->id) : std::nullopt;
}

void EnrolmentDestinationChooser::load() {
    const auto api = model_->workspaceService();
    if (!api) return;
    const auto actor = accountID();
    // Each load takes a new serial; only the answer carrying the latest serial is applied, and
    // stopLoading makes any pending answer stale by moving the serial on.
    const std::uint64_t serial = ++loadSerial_;
    api->listWorkspaces([weak = weak_from_this(), executor = executor_, api, actor,
                         serial](ServiceResult<std::vector<WorkspaceSummary>> result) {
        // The answer is posted onto the chooser's executor before it touches any member.
        executor->post([weak, api, actor, serial, result = std::move(result)] {
            const auto self = weak.lock();
            // The answer is dropped if the chooser is gone, a newer load started, the model signed
            // out, or the service or account differs from the one the load started with.
            if (!self || self->loadSerial_ != serial || !self->model_->isAuthenticated() ||
                self->model_->workspaceService() != api || self->accountID() != actor)
                return;
            if (result.ok()) {
                self->items_ = result.value();
                self->loadedAPI_ = api;
                self->loadedActor_ = actor;
                self->ready_ = true;
            } else {
                // An API error shows the server's message and any other failure shows a generic
                // text; ready_ and items_ keep what they held before.
                self->error_ = result.failure().apiError() ? result.failure().message()
                                                           : tr("Les clients ne peuvent pas être chargés.");
            }
            self->changed();
        });
    });
}

void EnrolmentDestinationChooser::stopLoading() { ++loadSerial_; }

void EnrolmentDestinationChooser::proceed() {
    // Besides canContinue, the loaded list must still match the current service and account, so a
    // list loaded for another account is never used to enrol.
    if (!canContinue() || !model_->isAuthenticated() || !loadedAPI_ || loadedAPI_ != model_->workspaceService() ||
        accountID() != loadedActor_)
        return;
    std::optional<std::string> workspaceID;
    // The common fleet is passed as no workspace id; any other choice passes the selected id.
    if (selected_ != common) workspaceID = selected_;
    const auto listed =
        std::find_if(items_.begin(), items_.end(), [this](const WorkspaceSummary& w) { return w.id == selected_; });
    // The label comes from the loaded list and falls back to the common fleet's name when the id
    // is not listed, for example for common.
    const std::string name = listed != items_.end() ? listed->name : tr("Parc commun");
    controller_ = model_->makeEnrolmentController(workspaceID, name);
    changed();
}

void EnrolmentDestinationChooser::cancel() {
    if (close_) close_();
}

void EnrolmentDestinationChooser::authChanged(bool authenticated) {
    // Signing in does nothing here; only signing out closes.
    if (!authenticated) closeDropping();
}

void EnrolmentDestinationChooser::identityChanged() { closeDropping(); }

// The observer hears about the emptied state before close_ runs.
void EnrolmentDestinationChooser::closeDropping() {
    ready_ = false;
    items_.clear();
    changed();
    if (close_) close_();
}

void EnrolmentDestinationChooser::changed() {
    if (observer_) observer_();
}

}  // namespace aidra
