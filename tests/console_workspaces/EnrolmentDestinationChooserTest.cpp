// The enrolment destination chooser: one load, results only for the same account and
// client, the controller bound to the choice, closing on a change of sign-in.
#include "console/workspaces/EnrolmentDestinationChooser.hpp"
#include "support/ScriptedWorkspaceModel.hpp"
#include "core/dispatch/ManualExecutor.hpp"
#include "support/DeferredWorkspaceService.hpp"

#include <gtest/gtest.h>

using namespace aidra;
using aidra::testing::DeferredWorkspaceService;
using aidra::testing::ScriptedWorkspaceModel;
using Enrolment = ScriptedWorkspaceModel::Enrolment;

namespace {

// One listed workspace, used both in list answers and as the selected value, since its id is the
// choice's value.
const WorkspaceSummary kCabinetMartin{"aaaaaaaa-0000-4000-8000-000000000001", "Cabinet Martin"};

// Members are set up in declaration order: executor, service, model (which uses both), the close
// counter, then the chooser, whose close callback increments closes. The chooser must come last
// because it is built from the model and the executor.
class Chooser : public ::testing::Test {
protected:
    // Resolves the pending workspace-list request, then drains the executor so that the chooser's
    // completion has run before the test checks its state.
    void answer(ServiceResult<std::vector<WorkspaceSummary>> result) {
        DeferredWorkspaceService::answer(service->workspaceLists, std::move(result));
        executor->runUntilIdle();
    }

    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    std::shared_ptr<DeferredWorkspaceService> service = std::make_shared<DeferredWorkspaceService>();
    std::shared_ptr<ScriptedWorkspaceModel> model = std::make_shared<ScriptedWorkspaceModel>(service, executor);
    int closes = 0;
    std::shared_ptr<EnrolmentDestinationChooser> chooser =
        EnrolmentDestinationChooser::make(model, executor, [this] { ++closes; });
};

}  // namespace

// Selection starts on the placeholder. Before the list arrives, proceeding with "common" creates
// no controller.
TEST_F(Chooser, ContinueOnlyOnceLoadedAndChosen) {
    EXPECT_EQ(chooser->selected(), "choose");
    chooser->load();
    chooser->setSelected("common");
    EXPECT_FALSE(chooser->canContinue());
    chooser->proceed();
    EXPECT_TRUE(model->enrolments.empty());

    answer(std::vector<WorkspaceSummary>{});  // an empty list still allows the common fleet
    EXPECT_TRUE(chooser->ready());
    EXPECT_TRUE(chooser->canContinue());
    // Going back to the placeholder disables continue again, even though the list has loaded.
    chooser->setSelected("choose");
    EXPECT_FALSE(chooser->canContinue());
    chooser->proceed();
    EXPECT_TRUE(model->enrolments.empty());

    chooser->setSelected("common");
    chooser->proceed();
    ASSERT_TRUE(chooser->controller());
    // The common fleet passes no workspace ID and the name "Parc commun".
    EXPECT_EQ(model->enrolments, (std::vector<Enrolment>{{std::nullopt, "Parc commun"}}));
    EXPECT_EQ(chooser->controller()->workspaceID(), std::nullopt);
}

TEST_F(Chooser, AWorkspaceIsPassedWithItsListedName) {
    chooser->load();
    answer(std::vector<WorkspaceSummary>{kCabinetMartin});
    // Choices are the placeholder, the common fleet with its longer label, and then each listed
    // workspace, with its id as the value and its listed name as the text.
    const std::vector<PickerEntry> choices{{"choose", "Choisir…"},
                                           {"common", "Parc commun — tous les techniciens"},
                                           {kCabinetMartin.id, "Cabinet Martin"}};
    EXPECT_EQ(chooser->choices(), choices);
    chooser->setSelected(kCabinetMartin.id);
    chooser->proceed();
    EXPECT_EQ(model->enrolments, (std::vector<Enrolment>{{kCabinetMartin.id, "Cabinet Martin"}}));
}

TEST_F(Chooser, AFailedLoadShowsItsTextAndKeepsContinueDisabled) {
    chooser->load();
    // A forbidden error shows the server's text as it is. ready stays false, so even a valid
    // selection cannot continue.
    answer(ServiceFailure(APIError(APIError::Kind::forbidden, 403, std::nullopt, "Réservé aux responsables.")));
    EXPECT_EQ(chooser->error(), "Réservé aux responsables.");
    EXPECT_FALSE(chooser->ready());
    chooser->setSelected("common");
    EXPECT_FALSE(chooser->canContinue());

    chooser->load();
    // A failure that carries no API text falls back to the generic French message.
    answer(ServiceFailure::from(std::make_exception_ptr(std::runtime_error("illisible"))));
    EXPECT_EQ(chooser->error(), "Les clients ne peuvent pas être chargés.");
}

// Each case changes the sign-in after the load starts but before the answer arrives; the chooser
// must then discard the answer.
TEST_F(Chooser, ResultsForAnotherSignInAreDropped) {
    const struct {
        const char* what;
        std::function<void(ScriptedWorkspaceModel&)> change;
    } cases[] = {
        {"signed out", [](ScriptedWorkspaceModel& m) { m.authenticated = false; }},
        {"another account", [](ScriptedWorkspaceModel& m) { m.signedIn->id = "op-other"; }},
        {"no account", [](ScriptedWorkspaceModel& m) { m.signedIn.reset(); }},
        {"a new API client", [](ScriptedWorkspaceModel& m) { m.service = std::make_shared<DeferredWorkspaceService>(); }},
    };
    for (const auto& c : cases) {
        // A fresh model and chooser for each case, so one case's change does not carry over. The
        // service stays shared, so in the last case the model points at a new service while the
        // answer arrives on the old one.
        model = std::make_shared<ScriptedWorkspaceModel>(service, executor);
        chooser = EnrolmentDestinationChooser::make(model, executor, [] {});
        chooser->load();
        c.change(*model);
        answer(std::vector<WorkspaceSummary>{kCabinetMartin});
        EXPECT_FALSE(chooser->ready()) << c.what;
        EXPECT_TRUE(chooser->items().empty()) << c.what;
    }

    // The chooser went away before the answer.
    model = std::make_shared<ScriptedWorkspaceModel>(service, executor);
    chooser = EnrolmentDestinationChooser::make(model, executor, [] {});
    chooser->load();
    // Stops loading before the answer, which must then be ignored just like an answer for another
    // sign-in.
    chooser->stopLoading();
    answer(std::vector<WorkspaceSummary>{kCabinetMartin});
    EXPECT_FALSE(chooser->ready());
}

TEST_F(Chooser, ContinueAfterAChangeOfAccountDoesNothingAndTheChangeCloses) {
    chooser->load();
    answer(std::vector<WorkspaceSummary>{kCabinetMartin});
    chooser->setSelected("common");
    // Changing the account after loading makes proceed create no controller, even though a choice
    // was made.
    model->signedIn->id = "op-other";
    chooser->proceed();
    EXPECT_TRUE(model->enrolments.empty());

    // authChanged(true) leaves the chooser open. identityChanged closes it and clears its items,
    // authChanged(false) closes it, and cancel closes it too, each adding one to closes.
    chooser->authChanged(true);
    EXPECT_EQ(closes, 0);
    chooser->identityChanged();
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(chooser->ready());
    EXPECT_TRUE(chooser->items().empty());
    chooser->authChanged(false);
    EXPECT_EQ(closes, 2);
    chooser->cancel();
    EXPECT_EQ(closes, 3);
}
