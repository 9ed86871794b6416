// The workspace controller against a deferred service and a scripted model: one
// operation at a time, late answers dropped by the guard, each change's exact calls.
#include "console/workspaces/WorkspaceController.hpp"
#include "support/ScriptedWorkspaceModel.hpp"
#include "core/dispatch/ManualExecutor.hpp"
#include "core/l10n/AidraLocalization.hpp"
#include "support/DeferredWorkspaceService.hpp"

#include <gtest/gtest.h>

using namespace aidra;
using namespace std::chrono_literals;
using aidra::testing::DeferredWorkspaceService;
using aidra::testing::ScriptedWorkspaceModel;
using Calls = std::vector<std::string>;

namespace {

// Two workspace ids in UUID form. kW1 comes first in most answers, so a refresh repairs an
// unlisted or empty selection to it.
const std::string kW1 = "aaaaaaaa-0000-4000-8000-000000000001";
const std::string kW2 = "aaaaaaaa-0000-4000-8000-000000000002";
const WorkspaceSummary kMartin{kW1, "Cabinet Martin"};
const WorkspaceSummary kDupont{kW2, "Dupont SA"};
// Both technicians are active and have exactly the role text technician, so both pass the
// controller's operator filter.
const OperatorSummary kTheo{"op-theo", "Théo", "technician", "active"};
const OperatorSummary kLea{"op-lea", "Léa", "technician", "active"};
// The fixed clock given to every controller made here. Grant ends and access labels are computed
// from it, so the formatted ends in the expected calls are exact.
const Date kNow = std::chrono::sys_days(std::chrono::year(2025) / 3 / 14) + 9h;
// A delegation that ends 24 hours after kNow and is not revoked, so accessLabel shows it as dated
// rather than expired or revoked.
const WorkspaceAccess kTheoAccess{"op-theo", "Théo", kNow + 24h, std::nullopt};

// Only id and name are filled in; the other HostSummary fields keep their defaults.
HostSummary host(std::string id, std::string name) {
    HostSummary h;
    h.id = std::move(id);
    h.name = std::move(name);
    return h;
}

// An API conflict failure carrying the given message. The controller shows that message as its
// error when the failure belongs to the current run.
ServiceFailure apiFailure(std::string message) {
    return ServiceFailure(APIError(APIError::Kind::conflict, 409, "workspace_conflict", std::move(message)));
}

// Fixture: a manual executor runs every continuation, the deferred service holds each request
// until a test answers it, and the scripted model wraps both.
class Workspaces : public ::testing::Test {
protected:
    // Runs queued work until nothing is left, so all of the controller's continuations after an
    // answer have run before the next expectation.
    void run() { executor->runUntilIdle(); }
    // Answers a waiting call of one kind and then drains the executor. The ASSERT stops only this
    // helper, so a test that expected a waiting call fails rather than answering nothing.
    template <class T, class R>
    void answer(std::deque<DeferredWorkspaceService::Call<T>>& calls, R&& result) {
        ASSERT_FALSE(calls.empty());
        DeferredWorkspaceService::answer(calls, std::forward<R>(result));
        run();
    }
    // Answers the workspace list and then the operator list. By default the operators are the two
    // active technicians.
    void answerLists(std::vector<WorkspaceSummary> items, std::vector<OperatorSummary> operators = {kTheo, kLea}) {
        answer(service->workspaceLists, std::move(items));
        answer(service->operatorLists, std::move(operators));
    }
    // A refresh answered in full: two clients, two technicians, Théo's delegation on the first.
    void loaded() {
        controller->refresh();
        answerLists({kMartin, kDupont});
        answer(service->accessLists, std::vector<WorkspaceAccess>{kTheoAccess});
        // After both lists and the first selection's access list are answered, the run must be
        // over. Clearing made leaves each test to see only the calls it causes.
        ASSERT_FALSE(controller->busy());
        service->made.clear();
    }
    // Answers whatever waits, with these lists, until nothing does.
    void answerEverything(const std::vector<WorkspaceSummary>& items) {
        // Each pass answers one waiting item, taking changes first, then workspace lists, then
        // access lists (answered empty), then the model's host refreshes. Operator lists are never
        // answered here. The loop ends after a pass that finds nothing waiting.
        for (bool waiting = true; waiting;) {
            waiting = false;
            if (!service->changes.empty()) answer(service->changes, Done{}), waiting = true;
            else if (!service->workspaceLists.empty()) answer(service->workspaceLists, items), waiting = true;
            else if (!service->accessLists.empty()) answer(service->accessLists, std::vector<WorkspaceAccess>{}), waiting = true;
            else if (!model->refreshes.empty()) model->finishRefresh(), run(), waiting = true;
        }
    }

    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    std::shared_ptr<DeferredWorkspaceService> service = std::make_shared<DeferredWorkspaceService>();
    // Members are initialised in declaration order, so service and executor exist before this
    // lambda uses them, and the model exists before the controller is made from it. Hosts h1 and
    // h2 are the ones the move tests choose from.
    std::shared_ptr<ScriptedWorkspaceModel> model = [this] {
        auto m = std::make_shared<ScriptedWorkspaceModel>(service, executor);
        m->hostList = {host("h1", "Accueil"), host("h2", "Compta")};
        return m;
    }();
    std::shared_ptr<WorkspaceController> controller = WorkspaceController::make(model, executor, [] { return kNow; });
};

}  // namespace

TEST_F(Workspaces, RefreshAsksBothListsAtOnceAndRepairsTheForm) {
    int changes = 0;
    // Counts observer calls; the test only needs at least one during the refresh.
    controller->setObserver([&] { ++changes; });
    // An unlisted selection and a listed host, set before the refresh, show which form fields the
    // refresh repairs and which it keeps.
    controller->setSelected("gone");
    controller->setHostID("h2");
    controller->refresh();
    // Busy turns on as soon as both list requests go out together, before either one is answered.
    EXPECT_TRUE(controller->busy());
    EXPECT_EQ(service->made, (Calls{"listWorkspaces", "listOperators"}));

    const OperatorSummary manager{"op-manon", "Manon", "manager", "active"};
    const OperatorSummary suspended{"op-x", "X", "technician", "suspended"};
    const OperatorSummary capital{"op-y", "Y", "Technician", "active"};
    // Only active operators whose role is exactly technician are kept, in answer order. The
    // manager, the suspended operator and the capitalised role are dropped, leaving kLea and then
    // kTheo.
    answer(service->operatorLists, std::vector<OperatorSummary>{manager, suspended, kLea, capital, kTheo});
    EXPECT_TRUE(controller->items().empty());  // nothing before both lists are in
    answer(service->workspaceLists, std::vector<WorkspaceSummary>{kMartin, kDupont});

    EXPECT_EQ(controller->items(), (std::vector<WorkspaceSummary>{kMartin, kDupont}));
    EXPECT_EQ(controller->operators(), (std::vector<OperatorSummary>{kLea, kTheo}));
    // The selection gone was not listed, so it falls back to the first workspace. The first kept
    // operator becomes the selected one, and h2 is kept because it is one of the model's hosts.
    EXPECT_EQ(controller->selected(), kW1);
    EXPECT_EQ(controller->selectedOperator(), "op-lea");
    EXPECT_EQ(controller->hostID(), "h2");
    // The edit name and the move destination follow the selection, and hours start at 24.
    EXPECT_EQ(controller->editName(), "Cabinet Martin");
    EXPECT_EQ(controller->destination(), kW1);
    EXPECT_EQ(controller->hours(), 24);
    // Still busy, because after both lists the run asks for the selected workspace's delegations,
    // and only that answer ends the run.
    EXPECT_TRUE(controller->busy());
    EXPECT_EQ(service->made.back(), "listAccess " + kW1);
    answer(service->accessLists, std::vector<WorkspaceAccess>{kTheoAccess});
    EXPECT_EQ(controller->accesses(), std::vector<WorkspaceAccess>{kTheoAccess});
    EXPECT_FALSE(controller->busy());
    EXPECT_GT(changes, 0);

    // A selection still listed stays, and takes its listed name.
    controller->setSelected(kW2);
    controller->setEditName("typed");
    controller->refresh();
    answerLists({kMartin, {kW2, "Dupont & fils"}});
    EXPECT_EQ(controller->selected(), kW2);
    EXPECT_EQ(controller->editName(), "Dupont & fils");
    // The delegations requested follow the kept selection, not the first workspace.
    EXPECT_EQ(service->made.back(), "listAccess " + kW2);
}

TEST_F(Workspaces, RefreshWithoutAnyClientAsksNoDelegations) {
    controller->setSelected(kW1);
    controller->refresh();
    // With no workspaces and no operators the run ends after the two lists: no listAccess call is
    // made, and every field derived from the selection is emptied.
    answerLists({}, {});
    EXPECT_EQ(service->made, (Calls{"listWorkspaces", "listOperators"}));
    EXPECT_EQ(controller->selected(), "");
    EXPECT_EQ(controller->editName(), "");
    EXPECT_EQ(controller->destination(), "");
    EXPECT_EQ(controller->selectedOperator(), "");
    EXPECT_FALSE(controller->busy());
}

TEST_F(Workspaces, OneOperationAtATime) {
    loaded();
    // With the default of 24 hours, the grant ends 24 hours after kNow, which the expected call
    // below shows formatted in UTC with a Z suffix.
    const auto grant = controller->grantSelected(kNow);
    ASSERT_TRUE(grant);
    controller->confirm(*grant);
    ASSERT_TRUE(controller->busy());
    int refused = 0;
    // Each request made while busy is refused and calls its completion callback at once, and the
    // service sees only the grant.
    controller->refresh([&] { ++refused; });
    controller->create("Nouveau", [&] { ++refused; });
    controller->rename(kW1, "Autre", [&] { ++refused; });
    controller->selectionChanged([&] { ++refused; });
    EXPECT_EQ(refused, 4);
    EXPECT_EQ(service->made, (Calls{"grantAccess " + kW1 + " op-theo 2025-03-15T09:00:00Z"}));

    // Answers the grant and every follow-up until the run ends.
    answerEverything({kMartin, kDupont});
    EXPECT_FALSE(controller->busy());
    controller->refresh();  // after the grant, a new request runs
    // listOperators is the last of the two list calls a refresh makes, so its presence shows the
    // controller accepted the new request.
    EXPECT_EQ(service->made.back(), "listOperators");
}

TEST_F(Workspaces, OnlyASignedInManagerRuns) {
    bool done = false;
    // A signed-in account that is not a manager: refresh ends at once through its callback,
    // without making any call.
    model->signedIn->isManager = false;
    controller->refresh([&] { done = true; });
    EXPECT_TRUE(done);
    // Next come no account, then a manager who is not authenticated, then an authenticated manager
    // on an inactive controller. Each refresh must make no call and set neither error nor busy.
    model->signedIn.reset();
    controller->refresh();
    model->signedIn = OperatorAccount{};
    model->signedIn->isManager = true;
    model->authenticated = false;
    controller->refresh();
    model->authenticated = true;
    controller->setActive(false);
    controller->refresh();
    EXPECT_TRUE(service->made.empty());
    EXPECT_EQ(controller->error(), "");
    EXPECT_FALSE(controller->busy());
}

TEST_F(Workspaces, DeactivationDuringARequestChangesNothing) {
    loaded();
    // A pending archive dialog is open when the refresh starts.
    controller->setPending(controller->archiveSelected());
    controller->refresh();
    EXPECT_EQ(controller->pending(), std::nullopt);  // every run starts by closing the dialog
    // Deactivating while the lists are still out releases busy and empties the list and the
    // selection without waiting for the answers.
    controller->deactivate();
    EXPECT_FALSE(controller->busy());
    EXPECT_TRUE(controller->items().empty());
    EXPECT_EQ(controller->selected(), "");

    // Shown again: a new run owns busy, whatever the old one does.
    controller->setActive(true);
    controller->refresh();
    ASSERT_TRUE(controller->busy());
    answer(service->workspaceLists, apiFailure("Conflit."));  // the old run's answers
    answer(service->operatorLists, std::vector<OperatorSummary>{kTheo});
    // The old run's failure sets no error and its operators fill nothing. Busy still belongs to
    // the new run, which has not yet been answered.
    EXPECT_TRUE(controller->busy());
    EXPECT_EQ(controller->error(), "");
    EXPECT_TRUE(controller->items().empty());

    answerLists({kDupont});  // the new run's
    EXPECT_EQ(controller->items(), std::vector<WorkspaceSummary>{kDupont});
    // With only kDupont listed, kW2 is selected, and its empty access list ends the run.
    answer(service->accessLists, std::vector<WorkspaceAccess>{});
    EXPECT_FALSE(controller->busy());
}

TEST_F(Workspaces, AnotherAccountOrClientDropsAnswersAndFailures) {
    loaded();
    controller->refresh();
    // The signed-in account changes while the lists are out, so their answers are dropped. Items
    // keep the two workspaces from loaded, and no access list is requested.
    model->signedIn->id = "op-other";
    answerLists({kDupont});
    EXPECT_EQ(controller->items(), (std::vector<WorkspaceSummary>{kMartin, kDupont}));
    EXPECT_FALSE(controller->busy());  // same generation: busy is released
    EXPECT_TRUE(service->accessLists.empty());

    // Second case: the model's service is replaced during the run, and a failure from the old
    // service is dropped without setting an error.
    model->signedIn->id = "op-manon";
    controller->refresh();
    model->service = std::make_shared<DeferredWorkspaceService>();
    answer(service->workspaceLists, apiFailure("Conflit."));
    answer(service->operatorLists, std::vector<OperatorSummary>{});
    EXPECT_EQ(controller->error(), "");
    EXPECT_FALSE(controller->busy());
}

TEST_F(Workspaces, FailuresShowTheServiceMessageOrTheGenericText) {
    loaded();
    controller->refresh();
    // Empty operators do not stop the run. Its access step fails, and the error is the service's
    // own message.
    answerLists({kDupont}, {});
    answer(service->accessLists, apiFailure("Accès refusé."));
    EXPECT_EQ(controller->error(), "Accès refusé.");
    EXPECT_EQ(controller->items(), std::vector<WorkspaceSummary>{kDupont});  // applied before the failing step

    controller->create("Nouveau");
    EXPECT_EQ(controller->error(), "");  // emptied at the start of a run
    // A failure that is not an APIError, built from a plain exception, shows the controller's
    // generic text instead of the exception's message.
    answer(service->creations, ServiceFailure::from(std::make_exception_ptr(std::runtime_error("réponse illisible"))));
    EXPECT_EQ(controller->error(), "La gestion des clients n’a pas abouti. Réessayez.");
    EXPECT_EQ(controller->notice(), "");

    // A failing follow-up fails the run; the change stays made.
    controller->confirm(WorkspacePending::grant(kDupont, kTheo, std::nullopt));
    // The grant succeeds, then the access list that follows it fails. The notice stays empty, so a
    // notice is set only for a run that ends without error.
    answer(service->changes, Done{});
    answer(service->accessLists, apiFailure("Service indisponible."));
    EXPECT_EQ(controller->error(), "Service indisponible.");
    EXPECT_EQ(controller->notice(), "");
}

TEST_F(Workspaces, EachConfirmedChangeMakesItsCallsAndNotice) {
    // The first host, h1, is the one each move case moves.
    const HostSummary accueil = model->hostList[0];
    // Each row gives the change, the workspace list answered after it, the exact calls the service
    // must see, the number of model host refreshes, the notice and the selection left afterwards.
    const struct {
        const char* what;
        WorkspacePending change;
        std::vector<WorkspaceSummary> listed;  // what listWorkspaces answers
        Calls calls;
        int hostRefreshes;
        std::string notice;
        std::string selectedAfter;
    } cases[] = {
        {"archive", WorkspacePending::archive(kMartin), {kDupont},
         {"updateWorkspace " + kW1 + " 'Cabinet Martin' archive", "listWorkspaces", "listAccess " + kW2}, 0,
         "Client archivé ; son historique est conservé.", kW2},
        {"archive the last client", WorkspacePending::archive(kMartin), {},
         {"updateWorkspace " + kW1 + " 'Cabinet Martin' archive", "listWorkspaces"}, 0,
         "Client archivé ; son historique est conservé.", ""},
        {"grant for 7 days", WorkspacePending::grant(kMartin, kTheo, kNow + 168h), {kMartin, kDupont},
         {"grantAccess " + kW1 + " op-theo 2025-03-21T09:00:00Z", "listAccess " + kW1}, 0,
         "Accès attribué ; le titulaire doit se reconnecter.", kW1},
        {"grant permanently", WorkspacePending::grant(kMartin, kTheo, std::nullopt), {kMartin, kDupont},
         {"grantAccess " + kW1 + " op-theo permanent", "listAccess " + kW1}, 0,
         "Accès attribué ; le titulaire doit se reconnecter.", kW1},
        {"revoke", WorkspacePending::revoke(kMartin, kTheoAccess), {kMartin, kDupont},
         {"revokeAccess " + kW1 + " op-theo", "listAccess " + kW1}, 0, "Accès révoqué et séances du titulaire coupées.", kW1},
        {"move to a client", WorkspacePending::move(accueil, kDupont), {kMartin, kDupont}, {"moveHost h1 " + kW2}, 1,
         "Poste déplacé ; une nouvelle liaison est nécessaire.", kW1},
        {"move to the common fleet", WorkspacePending::move(accueil, std::nullopt), {kMartin, kDupont},
         {"moveHost h1 common"}, 1, "Poste déplacé ; une nouvelle liaison est nécessaire.", kW1},
    };
    // A fresh controller per row keeps state from leaking between cases. Archive relists the
    // workspaces and then reloads delegations for the repaired selection, or makes no listAccess
    // call when nothing is left. Grant and revoke only reload delegations. Moves call moveHost
    // plus one model host refresh, with no list calls.
    for (const auto& c : cases) {
        controller = WorkspaceController::make(model, executor, [] { return kNow; });
        loaded();
        // Setting the pending change first shows that confirming closes the open dialog.
        controller->setPending(c.change);
        controller->confirm(c.change);
        EXPECT_EQ(controller->pending(), std::nullopt) << c.what;
        // Counted from here, so only host refreshes caused by the confirmed change are counted.
        const int refreshesBefore = model->refreshCalls;
        answerEverything(c.listed);
        EXPECT_EQ(service->made, c.calls) << c.what;
        EXPECT_EQ(model->refreshCalls - refreshesBefore, c.hostRefreshes) << c.what;
        EXPECT_EQ(controller->notice(), c.notice) << c.what;
        EXPECT_EQ(controller->selected(), c.selectedAfter) << c.what;
        EXPECT_EQ(controller->error(), "") << c.what;
        EXPECT_FALSE(controller->busy()) << c.what;
    }
}

TEST_F(Workspaces, CreateAndRename) {
    loaded();
    // The surrounding spaces are kept, and the service receives the name exactly as typed.
    controller->setNewName(" Nouveau client ");
    controller->create(controller->newName());
    // The creation answer's id, for a third workspace, becomes the selection once the list that
    // contains it arrives.
    answer(service->creations, WorkspaceSummary{"aaaaaaaa-0000-4000-8000-000000000003", "Nouveau client"});
    answer(service->workspaceLists,
           std::vector<WorkspaceSummary>{kMartin, kDupont, {"aaaaaaaa-0000-4000-8000-000000000003", "Nouveau client"}});
    EXPECT_EQ(service->made, (Calls{"createWorkspace ' Nouveau client '", "listWorkspaces"}));  // passed as typed
    EXPECT_EQ(controller->selected(), "aaaaaaaa-0000-4000-8000-000000000003");
    EXPECT_EQ(controller->newName(), "");
    EXPECT_EQ(controller->editName(), "Nouveau client");
    EXPECT_EQ(controller->destination(), controller->selected());
    // No listAccess call follows a creation, and the new client starts with no delegations shown.
    EXPECT_TRUE(controller->accesses().empty());
    EXPECT_EQ(controller->notice(), "Client créé. Attribuez ses accès puis rattachez ses postes.");
    EXPECT_FALSE(controller->busy());

    service->made.clear();
    controller->setSelected(kW1);
    // A rename sends the keep flag, where archive sends archive, and then relists the workspaces.
    controller->rename(kW1, "Martin & associés");
    answer(service->changes, Done{});
    answer(service->workspaceLists, std::vector<WorkspaceSummary>{{kW1, "Martin & associés"}, kDupont});
    // After the list the run still waits for one host refresh from the model, so the notice is set
    // only once finishRefresh has run.
    EXPECT_EQ(controller->notice(), "");
    ASSERT_EQ(model->refreshes.size(), 1u);
    model->finishRefresh();
    run();
    EXPECT_EQ(service->made, (Calls{"updateWorkspace " + kW1 + " 'Martin & associés' keep", "listWorkspaces"}));
    EXPECT_EQ(controller->notice(), "Nom mis à jour.");
    EXPECT_EQ(controller->selected(), kW1);
}

TEST_F(Workspaces, SelectionChangeLoadsTheNewSelectionsDelegations) {
    loaded();
    // An open archive dialog is closed by the selection change.
    controller->setPending(controller->archiveSelected());
    controller->setSelected(kW2);
    // The edit name and destination follow the new selection, the old delegations are cleared at
    // once, and only kW2's list is requested.
    controller->selectionChanged();
    EXPECT_EQ(controller->pending(), std::nullopt);
    EXPECT_EQ(controller->editName(), "Dupont SA");
    EXPECT_EQ(controller->destination(), kW2);
    EXPECT_TRUE(controller->accesses().empty());
    EXPECT_EQ(service->made, (Calls{"listAccess " + kW2}));

    // The list of a workspace that is no longer selected is dropped.
    controller->setSelected(kW1);
    answer(service->accessLists, std::vector<WorkspaceAccess>{kTheoAccess});
    EXPECT_TRUE(controller->accesses().empty());
    // Busy is released even though the answer was dropped.
    EXPECT_FALSE(controller->busy());
}

TEST_F(Workspaces, ChangesBuiltFromTheForm) {
    loaded();
    // A press time with a sub-second part. The grant's end is computed from this time, not from
    // the fixed clock, and keeps the sub-second part.
    const Date pressed = kNow + 1234567us;
    controller->setSelectedOperator("op-theo");
    controller->setHours(168);
    const auto sevenDays = controller->grantSelected(pressed);
    ASSERT_TRUE(sevenDays && sevenDays->end());
    // 168 hours is 168 × 3600 = 604800 seconds after the press.
    EXPECT_EQ(*sevenDays->end() - pressed, std::chrono::seconds(604800));
    EXPECT_EQ(sevenDays->technician(), kTheo);
    EXPECT_EQ(sevenDays->workspace(), kMartin);
    // Zero hours means the grant has no end, making it permanent.
    controller->setHours(0);
    EXPECT_EQ(controller->grantSelected(pressed), WorkspacePending::grant(kMartin, kTheo, std::nullopt));
    controller->setSelectedOperator("op-unknown");
    // An operator id missing from the filtered list gives no change.
    EXPECT_EQ(controller->grantSelected(pressed), std::nullopt);

    controller->setHostID("h2");
    // An empty destination and an unlisted workspace id both move the host to the common fleet,
    // which is shown as no workspace.
    controller->setDestination("");
    EXPECT_EQ(controller->moveSelected(), WorkspacePending::move(model->hostList[1], std::nullopt));
    controller->setDestination("bbbbbbbb-0000-4000-8000-000000000009");  // no longer listed: the common fleet
    EXPECT_EQ(controller->moveSelected(), WorkspacePending::move(model->hostList[1], std::nullopt));
    controller->setDestination(kW2);
    EXPECT_EQ(controller->moveSelected(), WorkspacePending::move(model->hostList[1], kDupont));
    // An unknown host id gives no move.
    controller->setHostID("gone");
    EXPECT_EQ(controller->moveSelected(), std::nullopt);

    // Revoke and archive act on the selected workspace, which is kMartin after loaded.
    EXPECT_EQ(controller->revokeSelected(kTheoAccess), WorkspacePending::revoke(kMartin, kTheoAccess));
    EXPECT_EQ(controller->archiveSelected(), WorkspacePending::archive(kMartin));

    // The offered durations in hours, with 0 meaning permanent.
    const std::vector<WorkspaceController::DurationChoice> durations{
        {"1 heure", 1}, {"8 heures", 8}, {"24 heures", 24}, {"7 jours", 168}, {"30 jours", 720}, {"Permanent", 0}};
    EXPECT_EQ(WorkspaceController::durationChoices(), durations);
}

TEST(WorkspaceTexts, ConfirmationTextsAndDelegationLabels) {
    const HostSummary accueil = host("h1", "Accueil");
    EXPECT_EQ(WorkspacePending::archive(kMartin).confirmationText(),
              "Archiver Cabinet Martin ? Retirez ou déplacez d’abord ses postes et rattachements. L’historique est "
              "conservé.");
    EXPECT_EQ(WorkspacePending::grant(kMartin, kTheo, std::nullopt).confirmationText(),
              "Accorder à Théo l’accès à Cabinet Martin de manière permanente ? Le titulaire devra se reconnecter.");
    // The dated text embeds AidraLocalization's French rendering of the end date; the find below
    // checks that the day, month name and year appear in it.
    const std::string dated = WorkspacePending::grant(kMartin, kTheo, kNow + 168h).confirmationText();
    EXPECT_EQ(dated, "Accorder à Théo l’accès à Cabinet Martin jusqu’au " +
                         AidraLocalization::date(kNow + 168h, true, AidraLanguage::fr) +
                         " ? Le titulaire devra se reconnecter.");
    EXPECT_NE(dated.find("21 mars 2025"), std::string::npos) << dated;
    EXPECT_EQ(WorkspacePending::revoke(kMartin, kTheoAccess).confirmationText(),
              "Révoquer l’accès de Théo à Cabinet Martin ? Ses séances seront coupées et ses connexions précédentes "
              "resteront invalides.");
    EXPECT_EQ(WorkspacePending::move(accueil, std::nullopt).confirmationText(),
              "Déplacer Accueil vers le parc commun ? La liaison sera coupée et une nouvelle demande sera nécessaire.");
    EXPECT_EQ(WorkspacePending::move(accueil, kDupont).confirmationText(),
              "Déplacer Accueil vers Dupont SA ? La liaison sera coupée et une nouvelle demande sera nécessaire.");

    // Builds a delegation with the given end and revocation, then labels it against kNow.
    const auto label = [](std::optional<Date> end, std::optional<Date> revoked) {
        return WorkspaceController::accessLabel({"op", "Op", end, revoked}, kNow);
    };
    // A revocation takes precedence over a future end.
    EXPECT_EQ(label(kNow + 1h, kNow - 1h), "Révoqué");
    EXPECT_EQ(label(std::nullopt, std::nullopt), "Permanent");
    // An end equal to now already counts as expired.
    EXPECT_EQ(label(kNow, std::nullopt), "Expiré");
    EXPECT_EQ(label(kNow - 1s, std::nullopt), "Expiré");
    EXPECT_EQ(label(kNow + 1h, std::nullopt), "Jusqu’au " + AidraLocalization::date(kNow + 1h, true, AidraLanguage::fr));
}
