// The enrolment destination sheet: the choice, its keys, the enrolment in its place, and
// closing on a change of sign-in.
#include "WorkspaceSheetFixture.hpp"
#include "ui/workspaces/EnrolmentDestinationSheet.hpp"

using namespace aidra;
using namespace aidra::testing;
using Enrolment = ScriptedWorkspaceModel::Enrolment;

namespace {

class DestinationSheet : public WorkspaceSheetTest {
protected:
    ~DestinationSheet() override { delete sheet.data(); }

    void present() {
        sheet = new ui::EnrolmentDestinationSheet(model);
        sheet->show();
        settle();
    }
    QPushButton* continueButton() const { return find<QPushButton>(sheet.data(), "continueButton"); }
    // Loaded, the common fleet chosen, continued.
    void toEnrolment() {
        service->workspaceLists.clear();  // the loads of earlier sheets
        present();
        answer(service->workspaceLists, std::vector<WorkspaceSummary>{kMartin});
        choose(find<QComboBox>(sheet.data(), "destinationPicker"), "common");
        settle();
        click(sheet.data(), "continueButton");
        ASSERT_TRUE(sheet->enrolment());
    }

    QPointer<ui::EnrolmentDestinationSheet> sheet;
};

}  // namespace

TEST_F(DestinationSheet, ContinueWaitsForTheListAndAChoiceAndHasNoShortcut) {
    present();
    EXPECT_EQ(service->made, std::vector<std::string>{"listWorkspaces"});
    auto* picker = find<QComboBox>(sheet.data(), "destinationPicker");
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->currentText().toStdString(), "Choisir…");
    EXPECT_FALSE(continueButton()->isEnabled());
    choose(picker, "common");
    settle();
    EXPECT_FALSE(continueButton()->isEnabled());  // still loading

    answer(service->workspaceLists, std::vector<WorkspaceSummary>{kMartin, kDupont});
    EXPECT_EQ(picker->count(), 4);
    EXPECT_EQ(picker->itemText(3).toStdString(), "Dupont & fils");
    EXPECT_TRUE(continueButton()->isEnabled());
    for (auto* b : sheet->findChildren<QPushButton*>()) EXPECT_FALSE(b->isDefault() || b->autoDefault());
    pressKey(sheet, Qt::Key_Return);
    settle();
    EXPECT_FALSE(sheet->enrolment());
    EXPECT_TRUE(model->enrolments.empty());

    choose(picker, kMartin.id);
    settle();
    click(sheet.data(), "continueButton");
    EXPECT_EQ(model->enrolments, (std::vector<Enrolment>{{kMartin.id, "Cabinet Martin"}}));
    ASSERT_TRUE(sheet->enrolment());
    EXPECT_TRUE(sheet->enrolment()->isVisible());
    EXPECT_FALSE(find(sheet.data(), "destinationPicker"));   // the chooser never comes back
    ASSERT_EQ(model->enrolmentService->creates.size(), 1u);  // the enrolment opens at once
    EXPECT_EQ(model->enrolmentService->creates[0].workspaceID, kMartin.id);
    EXPECT_GE(sheet->width(), 560);
}

TEST_F(DestinationSheet, AFailedLoadIsShownInRedAndKeepsContinueDisabled) {
    present();
    answer(service->workspaceLists,
           ServiceFailure(APIError(APIError::Kind::forbidden, 403, std::nullopt, "Réservé aux responsables.")));
    auto* error = find<QLabel>(sheet.data(), "errorLabel");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text().toStdString(), "Réservé aux responsables.");
    choose(find<QComboBox>(sheet.data(), "destinationPicker"), "common");
    settle();
    EXPECT_FALSE(continueButton()->isEnabled());
}

TEST_F(DestinationSheet, EscapeCancelsTheChooserAndFollowsTheEnrolmentsStep) {
    present();
    pressKey(sheet, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(sheet);

    // In the enrolment, Escape is its step's: "Annuler" while the code waits, nothing while comparing.
    ASSERT_NO_FATAL_FAILURE(toEnrolment());
    EXPECT_EQ(model->enrolments, (std::vector<Enrolment>{{std::nullopt, "Parc commun"}}));
    auto& api = *model->enrolmentService;
    api.creates.back().answer(
        EnrolmentTicket{"5d6c1a2b-0000-4000-8000-00000000e001", "123456", std::chrono::seconds(600), std::nullopt});
    settle();
    pressKey(sheet, Qt::Key_Return);  // "Le client a saisi le code"
    settle();
    auto& session = model->ceremonies->last();
    session.requestGrant();
    api.claims.back().answer(SessionGrant{"9f0e0000-0000-4000-8000-000000000001", std::string(32, 'a'), Bytes(32, 7),
                                          std::chrono::seconds(60), false});
    session.pair();
    settle();
    ASSERT_EQ(sheet->enrolment()->controller()->step().kind(), EnrolmentStep::Case::comparing);
    pressKey(sheet, Qt::Key_Escape);
    settle();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(api.deletes.empty());

    // Closing the sheet while comparing withdraws the enrolment.
    sheet->close();
    settle();
    EXPECT_FALSE(sheet);
    ASSERT_EQ(api.deletes.size(), 1u);
    EXPECT_EQ(session.stops, 1);
}

TEST_F(DestinationSheet, ClosesOnSignOutOrAnotherIdentityAlsoDuringTheEnrolment) {
    // Signed out while loading: the list is dropped and the sheet closes.
    present();
    model->authenticated = false;
    model->notify();
    settle();
    EXPECT_FALSE(sheet);

    // Still signed in: it stays.
    model->authenticated = true;
    service->workspaceLists.clear();
    present();
    model->notify();
    settle();
    ASSERT_TRUE(sheet);
    delete sheet.data();
    service->workspaceLists.clear();

    // Another API client during the enrolment: the sheet closes and withdraws it.
    ASSERT_NO_FATAL_FAILURE(toEnrolment());
    model->enrolmentService->creates.back().answer(
        EnrolmentTicket{"5d6c1a2b-0000-4000-8000-00000000e001", "123456", std::chrono::seconds(600), std::nullopt});
    settle();
    model->service = std::make_shared<DeferredWorkspaceService>();
    model->notify();
    settle();
    EXPECT_FALSE(sheet);
    ASSERT_EQ(model->enrolmentService->deletes.size(), 1u);
}
