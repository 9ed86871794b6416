// The workspace sheet, its confirmation dialog and the destination chooser in the process
// language, for people to look at: <build>/tests/ui_workspaces/artefacts/<language>/.
#include <QFile>

#include "WorkspaceSheetFixture.hpp"
#include "ui/workspaces/EnrolmentDestinationSheet.hpp"
#include "ui/workspaces/WorkspaceSheet.hpp"

using namespace aidra;
using namespace aidra::testing;

namespace {

// Saves each widget state as a PNG under the artefact directory and checks that the image is
// neither collapsed nor missing.
class WorkspaceScreenshots : public WorkspaceSheetTest {
protected:
    void shoot(QWidget& widget, const char* name) {
        // Settling first lets queued answers and layout finish, so the image shows the state the
        // test just set up.
        settle();
        const QImage image = saveSheet(widget, QLatin1String(name));
        // These size floors catch a widget that rendered collapsed. The file check confirms that
        // saveSheet wrote the file under artefactDirectory().
        EXPECT_GT(image.width(), 300) << name;
        EXPECT_GT(image.height(), 100) << name;
        EXPECT_TRUE(QFile::exists(artefactDirectory() + "/" + QLatin1String(name) + ".png")) << name;
    }
};

}  // namespace

// One sheet goes through loading, loaded, the grant confirmation and a refused grant. A second
// sheet, answered with no clients, gives the empty state.
TEST_F(WorkspaceScreenshots, WorkspaceSheet) {
    auto* sheet = new ui::WorkspaceSheet(model);
    sheet->show();
    settle();
    shoot(*sheet, "workspaces-loading");
    // A grant ending a week from now, so the loaded image shows a timed delegation beside the
    // permanent and revoked ones.
    const WorkspaceAccess until{kLea.id, kLea.displayName,
                                std::chrono::system_clock::now() + std::chrono::hours(24 * 7), std::nullopt};
    answerRefresh({kMartin, kDupont}, {kLea, kTheo}, {kTheoAccess, until, kRevokedAccess});
    shoot(*sheet, "workspaces-loaded");

    sheet->findChild<QPushButton*>(QStringLiteral("grantButton"))->click();
    settle();
    ASSERT_TRUE(sheet->confirmation());
    shoot(*sheet->confirmation(), "workspaces-confirmation");
    sheet->confirmation()->findChild<QPushButton*>(QStringLiteral("confirmButton"))->click();
    settle();
    // The forbidden failure answers the confirmed grant and puts the server's message on the sheet
    // for the error image.
    answer(service->changes, ServiceFailure(APIError(APIError::Kind::forbidden, 403, std::nullopt,
                                                     "Seul un responsable peut attribuer des accès.")));
    shoot(*sheet, "workspaces-error");
    delete sheet;

    sheet = new ui::WorkspaceSheet(model);
    sheet->show();
    settle();
    // With no clients, no delegations are requested, so answerRefresh answers only the two lists.
    answerRefresh({}, {});
    shoot(*sheet, "workspaces-empty");
    delete sheet;
}

// One chooser is answered with two clients and another with a forbidden failure, so both the list
// and the error state are captured.
TEST_F(WorkspaceScreenshots, DestinationChooser) {
    auto* chooser = new ui::EnrolmentDestinationSheet(model);
    chooser->show();
    settle();
    answer(service->workspaceLists, std::vector<WorkspaceSummary>{kMartin, kDupont});
    shoot(*chooser, "destination-chooser");
    delete chooser;

    chooser = new ui::EnrolmentDestinationSheet(model);
    chooser->show();
    settle();
    answer(service->workspaceLists,
           ServiceFailure(APIError(APIError::Kind::forbidden, 403, std::nullopt, "Réservé aux responsables.")));
    shoot(*chooser, "destination-chooser-error");
    delete chooser;
}
