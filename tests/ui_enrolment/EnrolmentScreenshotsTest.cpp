// Every step of the enrolment sheet, in the process language, for people to look at:
// <build>/tests/ui_enrolment/artefacts/<language>/enrolment-*.png, at the size the sheet
// opens with and at the smallest it allows (-smallest), each checked for text that does
// not show whole.
#include <QFile>

#include "EnrolmentSheetFixture.hpp"

using namespace aidra;
using namespace aidra::testing;
using Case = EnrolmentStep::Case;

namespace {

class EnrolmentScreenshots : public EnrolmentSheetTest {
protected:
    void shoot(const char* name) {
        settle();
        const QString file = QLatin1String(name);
        // The size it opens with: 600 by 600, wider when the four words need it.
        saveCheckedAtBothSizes(*sheet, sheet->size(), file);
        EXPECT_TRUE(QFile::exists(artefactDirectory() + "/" + file + ".png")) << name;
        const QSize opened = sheet->size();
        sheet->resize(0, 0);
        settle();
        EXPECT_GE(sheet->width(), 560) << name;
        EXPECT_GE(sheet->height(), 320) << name;
        sheet->resize(opened);
        settle();
    }
    void close() {
        delete sheet.data();
        settle();
    }
};

}  // namespace

TEST_F(EnrolmentScreenshots, EveryStep) {
    workspace = "Cabinet Martin";
    present(workspace);
    shoot("enrolment-opening");
    close();

    toWaiting();
    shoot("enrolment-waiting");
    click("copyLinkButton");
    shoot("enrolment-waiting-copied");
    close();

    toWaiting(ticket("123456", Date{} + std::chrono::seconds(1736946330)));
    click("joinButton");
    shoot("enrolment-joining");
    session().requestGrant();
    api().claims.back().answer(ServiceFailure(APIError(APIError::Kind::notFound, 404, std::nullopt, "Code inconnu.")));
    settle();
    session().endWithGrantFailure();
    shoot("enrolment-waiting-notice");
    close();

    toComparing();
    shoot("enrolment-comparing");
    announce();
    shoot("enrolment-comparing-key");
    close();

    toAwaitingKey();
    shoot("enrolment-awaiting-key");
    announce();
    HostSummary host;
    host.id = kHostID;
    host.name = "MacBook de Léa";
    model->hostList = {host};
    model->notify();
    shoot("enrolment-finished-success");
    close();

    toComparing();
    session().report(
        SessionPhase::ended(ViewerEnding::fromClose(4002, "client_closed", SessionKind::ceremony(), true, false)));
    settle();
    ASSERT_EQ(step(), Case::finished);
    shoot("enrolment-finished-warning");
    close();

    toComparing();
    click("wordsDifferButton");
    shoot("enrolment-finished-alarm");
    close();

    toFailed();
    shoot("enrolment-failed");
}
