#pragma once
// Where a new host will belong, asked before its enrolment: one of the company's
// client workspaces or the common fleet. The chooser loads the workspaces once, and on
// "Continuer" asks the model for an enrolment controller bound to the choice; the
// sheet then shows the enrolment in its place. A result loaded for another account or
// another API client is never applied. Everything runs on the executor given.
//
//   auto chooser = aidra::EnrolmentDestinationChooser::make(model, mainExecutor, [&] { sheet.close(); });
//   chooser->setObserver([&] { sheet.render(); });
//   chooser->load();
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/hosts/PickerEntry.hpp"
#include "console/workspaces/WorkspaceModel.hpp"
#include "core/dispatch/Executor.hpp"

namespace aidra {

class EnrolmentDestinationChooser : public std::enable_shared_from_this<EnrolmentDestinationChooser> {
public:
    static constexpr std::string_view choose = "choose";
    static constexpr std::string_view common = "common";

    // close: closes the sheet (nothing else).
    static std::shared_ptr<EnrolmentDestinationChooser> make(std::shared_ptr<WorkspaceModel> model, ExecutorRef executor,
                                                             std::function<void()> close);

    const std::vector<WorkspaceSummary>& items() const noexcept { return items_; }
    const std::string& selected() const noexcept { return selected_; }
    bool ready() const noexcept { return ready_; }
    const std::string& error() const noexcept { return error_; }
    // Set once the manager continued: the sheet shows the enrolment from then on.
    const std::shared_ptr<EnrolmentController>& controller() const noexcept { return controller_; }
    void setObserver(std::function<void()> changed) { observer_ = std::move(changed); }

    void setSelected(std::string value);
    // "Choisir…" (choose), "Parc commun — tous les techniciens" (common), then the workspaces.
    std::vector<PickerEntry> choices() const;
    // "Continuer" is enabled.
    bool canContinue() const { return ready_ && selected_ != choose; }

    // The appearance task: loads the workspaces once.
    void load();
    // The chooser went away: a load still running is dropped.
    void stopLoading();
    // "Continuer".
    void proceed();
    // "Annuler".
    void cancel();
    // The model's sign-in state changed; only a change away from signed in closes.
    void authChanged(bool authenticated);
    // The account id or the model's API client changed.
    void identityChanged();

private:
    EnrolmentDestinationChooser(std::shared_ptr<WorkspaceModel> model, ExecutorRef executor, std::function<void()> close);
    std::optional<std::string> accountID() const;
    void closeDropping();
    void changed();

    const std::shared_ptr<WorkspaceModel> model_;
    const ExecutorRef executor_;
    const std::function<void()> close_;
    std::function<void()> observer_;

    std::vector<WorkspaceSummary> items_;
    std::string selected_ = std::string(choose);
    bool ready_ = false;
    std::string error_;
    std::shared_ptr<EnrolmentController> controller_;
    std::shared_ptr<WorkspaceService> loadedAPI_;
    std::optional<std::string> loadedActor_;
    std::uint64_t loadSerial_ = 0;
};

}  // namespace aidra
