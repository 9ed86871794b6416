// The workspace sheet on the offscreen platform: its refresh on showing, the keys, the
// confirmation dialog of each change, the enrolment for the selected client, and what an
// account change or a deactivation does to it.
#include <QTest>

#include "WorkspaceSheetFixture.hpp"
#include "ui/common/Banner.hpp"
#include "ui/workspaces/WorkspaceSheet.hpp"

using namespace aidra;
using namespace aidra::testing;
using Calls = std::vector<std::string>;

namespace {

// The install call runs during static initialisation, before any test builds a widget; the
// returned pointer is not used.
[[maybe_unused]] auto* const qt = QtTestApplication::install("test_ui_workspaces");

// Holds one workspace sheet through a QPointer, so tests can check whether the sheet has destroyed
// itself after a close.
class WorkspaceSheetTests : public WorkspaceSheetTest {
protected:
    // When the sheet has already closed and been destroyed, the QPointer is null and this delete
    // does nothing.
    ~WorkspaceSheetTests() override { delete sheet.data(); }

    // Showing the sheet starts its refresh; settle lets the list requests reach the deferred
    // service, where they wait to be answered.
    void present() {
        sheet = new ui::WorkspaceSheet(model);
        sheet->show();
        settle();
    }
    // Shown and refreshed: two clients, Cabinet Martin selected with its two delegations.
    void loaded() {
        present();
        answerRefresh();
        // Every test built on loaded fails here if the refresh did not finish.
        ASSERT_FALSE(sheet->controller()->busy());
    }
    QWidget* root() const { return sheet.data(); }
    // Collects the text of the visible status labels in child order. Hidden labels are skipped, so
    // rows no longer shown do not count.
    std::vector<std::string> accessStatuses() const {
        std::vector<std::string> out;
        for (auto* l : sheet->findChildren<QLabel*>(QStringLiteral("accessStatus")))
            if (l->isVisible()) out.push_back(l->text().toStdString());
        return out;
    }
    // Confirms the change the dialog shows.
    void confirm() {
        ASSERT_TRUE(sheet->confirmation());
        click(sheet->confirmation(), "confirmButton");
        // The dialog must be gone once it is confirmed; the change it showed has then been sent.
        EXPECT_FALSE(sheet->confirmation());
    }

    QPointer<ui::WorkspaceSheet> sheet;
};

}  // namespace

// Until both lists are answered, even Close is disabled. Answering them selects the first client,
// and that selection triggers the third request, for its delegations.
TEST_F(WorkspaceSheetTests, ShowingRefreshesWithTheWholeFormDisabledMeanwhile) {
    present();
    EXPECT_EQ(service->made, (Calls{"listWorkspaces", "listOperators"}));
    auto* close = sheet->findChild<QPushButton*>(QStringLiteral("closeButton"));
    ASSERT_TRUE(close);
    EXPECT_FALSE(close->isEnabled());
    EXPECT_TRUE(find(root(), "busyRow"));
    EXPECT_EQ(find<QLabel>(root(), "companyLine")->text().toStdString(),
              "Ostrel Démo SA · Les responsables voient tous les clients ; les techniciens ont les accès "
              "attribués.");

    answerRefresh();
    // The first client's delegations are requested only after the client list arrives, so that
    // request is the last call made.
    EXPECT_EQ(service->made.back(), "listAccess " + kW1);
    EXPECT_TRUE(close->isEnabled());
    EXPECT_FALSE(find(root(), "busyRow"));
    auto* clients = find<QComboBox>(root(), "clientPicker");
    ASSERT_TRUE(clients);
    EXPECT_EQ(clients->count(), 2);
    EXPECT_EQ(clients->currentText().toStdString(), "Cabinet Martin");
    EXPECT_EQ(find<QComboBox>(root(), "durationPicker")->currentText().toStdString(), "24 heures");
    EXPECT_EQ(find<QLineEdit>(root(), "editName")->text().toStdString(), "Cabinet Martin");
    EXPECT_EQ(find<QPushButton>(root(), "enrolButton")->text().toStdString(), "Rattacher un poste à Cabinet Martin…");
    // kTheoAccess has neither an end nor a revocation, so it reads as permanent; kRevokedAccess
    // has a revocation time.
    EXPECT_EQ(accessStatuses(), (Calls{"Permanent", "Révoqué"}));
    EXPECT_EQ(sheet->findChildren<QPushButton*>(QStringLiteral("revokeButton")).size(),
              1);  // not on the revoked one
    // The second host has no client name, so the picker labels it as in the common fleet.
    EXPECT_EQ(find<QComboBox>(root(), "hostPicker")->itemText(1).toStdString(), "Compta · Parc commun");

    // Choosing another client loads its delegations.
    choose(clients, kW2);
    settle();
    EXPECT_EQ(service->made.back(), "listAccess " + kW2);
    answer(service->accessLists, std::vector<WorkspaceAccess>{});
    // The doubled ampersand is how Qt writes a literal & in button text, since a single one marks
    // a mnemonic.
    EXPECT_EQ(find<QPushButton>(root(), "enrolButton")->text().toStdString(), "Rattacher un poste à Dupont && fils…");
    EXPECT_TRUE(accessStatuses().empty());
}

// Without a tenant name the company line uses a generic label. With no clients, the picker and the
// client section disappear, but the new-client field stays so the first client can be created.
TEST_F(WorkspaceSheetTests, WithoutClientsOrTechniciansTheHintsShow) {
    model->signedIn->tenantName.reset();
    present();
    answerRefresh({}, {});
    EXPECT_EQ(find<QLabel>(root(), "companyLine")->text().toStdString(),
              "Votre entreprise · Les responsables voient tous les clients ; les techniciens ont les accès "
              "attribués.");
    EXPECT_TRUE(find(root(), "noClientHint"));
    EXPECT_FALSE(find(root(), "clientPicker"));
    EXPECT_FALSE(find(root(), "workspaceSection"));
    EXPECT_TRUE(find(root(), "newName"));
}

TEST_F(WorkspaceSheetTests, ReturnInTheNewClientsNameDoesNothing) {
    loaded();
    auto* name = find<QLineEdit>(root(), "newName");
    auto* create = find<QPushButton>(root(), "createButton");
    ASSERT_TRUE(name && create);
    EXPECT_FALSE(create->isEnabled());
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("   "));
    settle();
    EXPECT_FALSE(create->isEnabled());  // spaces only
    // The text is typed after the spaces. Enabling needs some non-space character, yet the stored
    // name keeps the leading spaces as typed.
    QTest::keyClicks(name, QStringLiteral("Cabinet Neuf"));
    settle();
    EXPECT_TRUE(create->isEnabled());
    EXPECT_EQ(sheet->controller()->newName(), "   Cabinet Neuf");

    const std::size_t calls = service->made.size();
    // Both keys are tried because keypad Enter is a separate key. No button is a default, so
    // neither key may submit or close the sheet, and the call count must not move.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) QTest::keyClick(name, key);
    settle();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(service->made.size(), calls);
    for (auto* b : sheet->findChildren<QPushButton*>()) EXPECT_FALSE(b->isDefault() || b->autoDefault());

    click(root(), "createButton");
    EXPECT_EQ(service->made.back(), "createWorkspace '   Cabinet Neuf'");  // passed as typed
}

// Escape is ignored while the refresh runs. Once the refresh is answered, Escape closes the sheet
// and the sheet is destroyed, which nulls the QPointer.
TEST_F(WorkspaceSheetTests, EscapeClosesOnlyWhileNoOperationRuns) {
    present();  // the refresh runs
    pressKey(sheet, Qt::Key_Escape);
    settle();
    ASSERT_TRUE(sheet);
    answerRefresh();
    pressKey(sheet, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(sheet);
}

TEST_F(WorkspaceSheetTests, TheSheetClosesOnAnAccountChange) {
    const struct {
        const char* name;
        std::function<void(ScriptedWorkspaceModel&)> change;
        bool closes;
    } cases[] = {
        {"signed out", [](ScriptedWorkspaceModel& m) { m.authenticated = false; }, true},
        {"another account", [](ScriptedWorkspaceModel& m) { m.signedIn->id = "op-other"; }, true},
        {"no account", [](ScriptedWorkspaceModel& m) { m.signedIn.reset(); }, true},
        {"manager right lost", [](ScriptedWorkspaceModel& m) { m.signedIn->isManager = false; }, true},
        {"a new API client",
         [](ScriptedWorkspaceModel& m) { m.service = std::make_shared<DeferredWorkspaceService>(); }, true},
        {"still signed in", [](ScriptedWorkspaceModel&) {}, false},
        {"another host list", [](ScriptedWorkspaceModel& m) { m.hostList.pop_back(); }, false},
    };
    // Copied before the loop because each case replaces the model.
    const auto hosts = model->hostList;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds a new service, model and sheet, so calls queued in earlier cases cannot
        // be answered here.
        service = std::make_shared<DeferredWorkspaceService>();
        model = std::make_shared<ScriptedWorkspaceModel>(service, executor);
        model->hostList = hosts;
        present();  // the refresh is in flight
        auto controller = sheet->controller();
        c.change(*model);
        model->notify();
        settle();
        // A null QPointer means the sheet was destroyed, so this compares closing with the
        // expected outcome.
        EXPECT_EQ(!sheet, c.closes);
        if (!c.closes) continue;
        EXPECT_FALSE(controller->active());
        // The late answers change nothing.
        DeferredWorkspaceService::answer(service->workspaceLists, std::vector<WorkspaceSummary>{kMartin});
        DeferredWorkspaceService::answer(service->operatorLists, std::vector<OperatorSummary>{kLea});
        settle();
        EXPECT_TRUE(controller->items().empty());
        EXPECT_FALSE(controller->busy());
    }
}

// Hiding deactivates the controller and clears busy. Showing again starts a second refresh, so the
// service then holds two pairs of list calls.
TEST_F(WorkspaceSheetTests, ADeactivationDuringARequestChangesNothing) {
    present();
    auto controller = sheet->controller();
    auto* clients = sheet->findChild<QComboBox*>(QStringLiteral("clientPicker"));
    sheet->hide();  // it goes away while its refresh runs
    settle();
    EXPECT_FALSE(controller->busy());
    sheet->show();  // and comes back: a refresh of its own
    settle();
    EXPECT_TRUE(controller->busy());
    EXPECT_EQ(service->made, (Calls{"listWorkspaces", "listOperators", "listWorkspaces", "listOperators"}));

    // The first refresh's answers arrive: nothing changes, the second keeps its busy state.
    answer(service->workspaceLists, std::vector<WorkspaceSummary>{kDupont});
    answer(service->operatorLists, std::vector<OperatorSummary>{kTheo});
    EXPECT_TRUE(controller->items().empty());
    EXPECT_TRUE(controller->busy());
    EXPECT_EQ(clients->count(), 0);
    EXPECT_FALSE(sheet->findChild<QPushButton*>(QStringLiteral("closeButton"))->isEnabled());

    // answerRefresh now reaches the second refresh's calls, and only these fill the picker and
    // re-enable Close.
    answerRefresh();
    EXPECT_FALSE(controller->busy());
    EXPECT_EQ(clients->count(), 2);
    EXPECT_EQ(clients->currentText().toStdString(), "Cabinet Martin");
}

// Each change is first stored as pending and shown in the dialog. Only confirming sends it, and
// cancelling clears it without any call.
TEST_F(WorkspaceSheetTests, ChangesWaitForTheDialogAndRunWhatItShowed) {
    loaded();
    // Archive: cancelled by Escape, then confirmed.
    click(root(), "archiveButton");
    ASSERT_TRUE(sheet->confirmation());
    EXPECT_EQ(sheet->confirmation()->message()->text().toStdString(),
              "Archiver Cabinet Martin ? Retirez ou déplacez d’abord ses postes et rattachements. L’historique est "
              "conservé.");
    const std::size_t calls = service->made.size();
    pressKey(sheet->confirmation(), Qt::Key_Return);  // "Confirmer" has no shortcut
    settle();
    ASSERT_TRUE(sheet->confirmation());
    // Escape dismisses the dialog and drops the pending change, so the call count stays where it
    // was.
    pressKey(sheet->confirmation(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(sheet->confirmation());
    EXPECT_FALSE(sheet->controller()->pending());
    EXPECT_EQ(service->made.size(), calls);

    click(root(), "archiveButton");
    confirm();
    // The archive request carries the client's current name and the archive flag.
    EXPECT_EQ(service->made.back(), "updateWorkspace " + kW1 + " 'Cabinet Martin' archive");
    EXPECT_FALSE(sheet->controller()->pending());
    answer(service->changes, Done{});
    // After the change succeeds, the sheet reloads its clients. With the archived client gone, the
    // remaining one is selected and its delegations are requested.
    answer(service->workspaceLists, std::vector<WorkspaceSummary>{kDupont});
    answer(service->accessLists, std::vector<WorkspaceAccess>{});
    EXPECT_EQ(find<QLabel>(root(), "notice")->text().toStdString(), "Client archivé ; son historique est conservé.");
    EXPECT_EQ(find<QComboBox>(root(), "clientPicker")->currentText().toStdString(), "Dupont & fils");
}

// The value 168 is in hours, so the grant ends seven days after the click. The times read before
// and after bracket the end, because the click reads the clock itself.
TEST_F(WorkspaceSheetTests, GrantsForSevenDaysOrPermanently) {
    loaded();
    choose(find<QComboBox>(root(), "technicianPicker"), kTheo.id);
    choose(find<QComboBox>(root(), "durationPicker"), "168");
    settle();
    const Date before = std::chrono::system_clock::now();
    click(root(), "grantButton");
    const Date after = std::chrono::system_clock::now();
    ASSERT_TRUE(sheet->confirmation());
    const WorkspacePending change = sheet->confirmation()->change();
    ASSERT_TRUE(change.end());
    // 604800 s = 7 × 24 × 3600, the seven days chosen.
    EXPECT_GE(*change.end(), before + std::chrono::seconds(604800));
    EXPECT_LE(*change.end(), after + std::chrono::seconds(604800));
    EXPECT_NE(sheet->confirmation()->message()->text().toStdString().find("Théo <b>Blanc</b>"), std::string::npos);
    // Plain text keeps the markup in the technician's name from being rendered.
    EXPECT_EQ(sheet->confirmation()->message()->textFormat(), Qt::PlainText);
    confirm();
    EXPECT_EQ(service->made.back(), "grantAccess " + kW1 + " " + kTheo.id + " " + RelayDate::format(*change.end()));
    // The end date is sent in the relay format, whose last character is Z, the UTC designator.
    EXPECT_EQ(service->made.back().back(), 'Z');
    answer(service->changes, Done{});
    answer(service->accessLists, std::vector<WorkspaceAccess>{kTheoAccess});
    EXPECT_EQ(find<QLabel>(root(), "notice")->text().toStdString(),
              "Accès attribué ; le titulaire doit se reconnecter.");

    // The value 0 is permanent: the dialog says so, and the request carries permanent instead of
    // an end date.
    choose(find<QComboBox>(root(), "durationPicker"), "0");
    settle();
    EXPECT_EQ(find<QComboBox>(root(), "durationPicker")->currentText().toStdString(), "Permanent");
    click(root(), "grantButton");
    ASSERT_TRUE(sheet->confirmation());
    EXPECT_NE(sheet->confirmation()->message()->text().toStdString().find("de manière permanente"), std::string::npos);
    confirm();
    EXPECT_EQ(service->made.back(), "grantAccess " + kW1 + " " + kTheo.id + " permanent");
}

TEST_F(WorkspaceSheetTests, RevokeAndMoveAreConfirmedToo) {
    loaded();
    // The only revoke button belongs to the second technician's permanent delegation; the revoked
    // row has none.
    click(root(), "revokeButton");
    confirm();
    EXPECT_EQ(service->made.back(), "revokeAccess " + kW1 + " " + kTheo.id);
    answer(service->changes, Done{});
    answer(service->accessLists, std::vector<WorkspaceAccess>{});

    choose(find<QComboBox>(root(), "hostPicker"), "cccccccc-0000-4000-8000-000000000001");
    // Choosing the empty destination moves the host to the common fleet, which the call log writes
    // as common.
    choose(find<QComboBox>(root(), "destinationPicker"), "");
    settle();
    click(root(), "moveButton");
    ASSERT_TRUE(sheet->confirmation());
    EXPECT_EQ(sheet->confirmation()->message()->text().toStdString(),
              "Déplacer Accueil vers le parc commun ? La liaison sera coupée et une nouvelle demande sera "
              "nécessaire.");
    confirm();
    EXPECT_EQ(service->made.back(), "moveHost cccccccc-0000-4000-8000-000000000001 common");
    answer(service->changes, Done{});
    // The notice is checked only after the model's own refresh completes.
    model->finishRefresh();
    settle();
    EXPECT_EQ(find<QLabel>(root(), "notice")->text().toStdString(),
              "Poste déplacé ; une nouvelle liaison est nécessaire.");
}

// A conflict shows as a warning banner carrying the server's message, and no success notice
// remains.
TEST_F(WorkspaceSheetTests, AFailureShowsItsWarningBanner) {
    loaded();
    find<QLineEdit>(root(), "editName")->setText(QStringLiteral("Martin SA"));
    // setText does not emit textEdited, which Qt sends only for user edits, so it is emitted by
    // hand for the sheet to take the new name.
    emit find<QLineEdit>(root(), "editName")->textEdited(QStringLiteral("Martin SA"));
    click(root(), "renameButton");
    // A rename logs keep where an archive logged archive.
    EXPECT_EQ(service->made.back(), "updateWorkspace " + kW1 + " 'Martin SA' keep");
    answer(service->changes,
           ServiceFailure(APIError(APIError::Kind::conflict, 409, std::nullopt, "Un client porte déjà ce nom.")));
    auto* banner = find<ui::Banner>(root(), "errorBanner");
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->severity(), ViewerEnding::Severity::warning);
    EXPECT_EQ(banner->textLabel()->text().toStdString(), "Un client porte déjà ce nom.");
    EXPECT_FALSE(find(root(), "notice"));
}

// The enrolment opens at once for the selected client. After its ticket is answered, a change of
// identity closes both sheets and deletes the enrolment by the ticket's id.
TEST_F(WorkspaceSheetTests, EnrolsIntoTheSelectedClientAndEndsWithTheSheet) {
    loaded();
    click(root(), "enrolButton");
    EXPECT_EQ(model->enrolments, (std::vector<ScriptedWorkspaceModel::Enrolment>{{kW1, "Cabinet Martin"}}));
    QPointer<ui::EnrolmentSheet> enrolment = sheet->enrolmentSheet();
    ASSERT_TRUE(enrolment);
    EXPECT_TRUE(enrolment->isVisible());
    EXPECT_EQ(find<QLabel>(enrolment, "workspaceLine")->text().toStdString(), "Client : Cabinet Martin");
    ASSERT_EQ(model->enrolmentService->creates.size(), 1u);
    EXPECT_EQ(model->enrolmentService->creates[0].workspaceID, kW1);
    model->enrolmentService->creates[0].answer(
        EnrolmentTicket{"5d6c1a2b-0000-4000-8000-00000000e001", "123456", std::chrono::seconds(600), std::nullopt});
    settle();

    // Signing in as someone else closes the workspace sheet, and the enrolment with it.
    model->signedIn->id = "op-other";
    model->notify();
    settle();
    EXPECT_FALSE(sheet);
    EXPECT_FALSE(enrolment);
    ASSERT_EQ(model->enrolmentService->deletes.size(), 1u);
    EXPECT_EQ(model->enrolmentService->deletes[0].enrolmentID, "5d6c1a2b-0000-4000-8000-00000000e001");
}
