// The sheets of the host list over the real model and a scripted service: session code,
// forced session, classification and removal, and the one-sheet router.
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "HostsViewFixture.hpp"
#include "ui/hosts/CatalogueSheet.hpp"
#include "ui/hosts/CodeSheet.hpp"
#include "ui/hosts/ForceSheet.hpp"
#include "ui/hosts/RemoveSheet.hpp"

namespace aidra::testing {
namespace {

using Json = nlohmann::json;
using ui::CatalogueSheet;
using ui::CodeSheet;
using ui::ForceSheet;
using ui::RemoveSheet;

// Each test starts signed in with the view built. The routes below are the requests for host
// kHostA that the sheets send.
class HostsSheets : public HostsViewTest {
protected:
    void SetUp() override {
        signIn();
        makeView();
    }
    const std::string forcedRoute = "POST /api/hosts/" + std::string(kHostA) + "/session/forced";
    const std::string catalogueRoute = "PATCH /api/hosts/" + std::string(kHostA) + "/catalogue";
    const std::string deleteRoute = "DELETE /api/hosts/" + std::string(kHostA);
};

// Processes events after the key, so reactions that Qt queues have happened before the next check.
void press(QWidget* target, Qt::Key key) {
    QTest::keyClick(target, key);
    QCoreApplication::processEvents();
}

TEST_F(HostsSheets, ACodeWithSpacesClaimsTheSixDigits) {
    actionsItem("actionsCode")->trigger();
    run();
    auto* sheet = this->sheet<CodeSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(view->sheet()->id(), "code");
    // Return in the field goes to Join. Cancel is not auto-default, so focus on it does not take
    // Return away from Join.
    EXPECT_TRUE(sheet->joinButton()->isDefault());
    EXPECT_FALSE(sheet->cancelButton()->autoDefault());

    // Five digits: Return does nothing.
    QTest::keyClicks(sheet->codeField(), "12 34 5");
    EXPECT_FALSE(sheet->joinButton()->isEnabled());
    // Return with Join disabled neither closes the sheet nor sends a claim.
    press(sheet->codeField(), Qt::Key_Return);
    run();
    EXPECT_FALSE(sheet->isClosed());
    EXPECT_EQ(http->count("POST /api/session/claim"), 0u);

    // The field now reads "12 34 56", which is six digits, so Join is enabled and the claim sends
    // "123456".
    QTest::keyClicks(sheet->codeField(), "6");
    EXPECT_TRUE(sheet->joinButton()->isEnabled());
    press(sheet->codeField(), Qt::Key_Return);
    run();
    EXPECT_FALSE(view->sheet());
    ASSERT_EQ(windows.size(), 1u);
    const auto claims = http->requests("POST /api/session/claim");
    ASSERT_EQ(claims.size(), 1u);
    EXPECT_EQ(claims[0].json()["code"], "123456");
    // A session joined by code gets this fixed title.
    EXPECT_EQ(sessionFactory.made.at(0)->setup.title, "Séance par code");
}

TEST_F(HostsSheets, CodesThatAreNotSixAsciiDigitsAreRefusedAndEscapeCancels) {
    // Digits from other scripts, full-width digits, a letter and seven digits. All of them are
    // refused.
    for (const char* typed : {"١٢٣٤٥٦", "１２３４５６", "12345a", "1234567"}) {
        SCOPED_TRACE(typed);
        view->present(ui::HostsSheet::code());
        auto* sheet = this->sheet<CodeSheet>();
        sheet->codeField()->setText(QString::fromUtf8(typed));
        EXPECT_FALSE(sheet->joinButton()->isEnabled());
        // Calling submit() directly, past the disabled button, is refused as well.
        sheet->submit();
        EXPECT_FALSE(sheet->isClosed());
        press(sheet, Qt::Key_Escape);
        EXPECT_TRUE(sheet->isClosed());
        // Lets the closed sheet leave the view before the next one is presented.
        run();
    }
    EXPECT_FALSE(view->sheet());
    EXPECT_TRUE(windows.empty());
}

TEST_F(HostsSheets, ReturnNeverConfirmsTheForcedSheet) {
    view->present(ui::HostsSheet::force(*hostNamed("Poste A")));
    run();
    auto* sheet = this->sheet<ForceSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(view->sheet()->id(), "force-" + std::string(kHostA));
    QTest::keyClicks(sheet->reasonEditor(), "Serveur en panne");
    ASSERT_TRUE(sheet->confirmButton()->isEnabled());
    // Confirm is neither default nor auto-default, so no key press can confirm a forced session.
    EXPECT_FALSE(sheet->confirmButton()->isDefault());
    EXPECT_FALSE(sheet->confirmButton()->autoDefault());

    // Tries Return and Enter with focus on the editor, on the button and on the sheet itself.
    for (QWidget* target : {static_cast<QWidget*>(sheet->reasonEditor()), static_cast<QWidget*>(sheet->confirmButton()),
                            static_cast<QWidget*>(sheet)}) {
        target->setFocus();
        press(target, Qt::Key_Return);
        press(target, Qt::Key_Enter);
    }
    run();
    EXPECT_FALSE(sheet->isClosed());
    EXPECT_TRUE(windows.empty());
    EXPECT_EQ(http->count(forcedRoute), 0u);
    EXPECT_TRUE(sheet->reasonEditor()->toPlainText().contains(QLatin1Char('\n'))) << "Return is a line break here";
}

TEST_F(HostsSheets, AForcedSessionPostsTheCleanedReasonAfterTheSheetClosed) {
    view->present(ui::HostsSheet::force(*hostNamed("Poste A")));
    run();
    auto* sheet = this->sheet<ForceSheet>();
    // The counter starts at zero, and the required hint stays hidden until something has been
    // typed.
    EXPECT_EQ(sheet->counterLabel()->text(), "0 / 200 caractères");
    EXPECT_TRUE(sheet->requiredLabel()->isHidden());
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());

    // Spaces, a line break and a zero-width space count as empty, so the hint shows and Confirm
    // stays off.
    sheet->reasonEditor()->setPlainText(QStringLiteral("   \n\u200B  "));
    EXPECT_FALSE(sheet->requiredLabel()->isHidden());
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());

    // Too long on purpose. The raw text is 32 + 230 = 262 characters, and the counter shows "262 /
    // 200 caractères" with Confirm still enabled, since the cut happens when the reason is sent.
    const QString reason = QStringLiteral("  Poste bloqué\u202E, client absent  ") + QString(230, QLatin1Char('x'));
    sheet->reasonEditor()->setPlainText(reason);
    EXPECT_TRUE(sheet->requiredLabel()->isHidden());
    EXPECT_EQ(sheet->counterLabel()->text(), QStringLiteral("%1 / 200 caractères").arg(reason.size()));
    ASSERT_TRUE(sheet->confirmButton()->isEnabled());

    // The window opens once the sheet has closed.
    windows.clear();
    ui::HostsView* screen = view.get();
    bool closedFirst = false;
    // Records whether, when the dialog finishes, no window has opened yet and the view has already
    // dropped its sheet.
    QObject::connect(sheet, &QDialog::finished, [&] { closedFirst = windows.empty() && !screen->sheet(); });
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    run();
    EXPECT_TRUE(closedFirst);
    ASSERT_EQ(windows.size(), 1u);
    const auto posts = http->requests(forcedRoute);
    ASSERT_EQ(posts.size(), 1u);
    // The override character dropped, the first 200 kept characters, then trimmed.
    const QString kept = (QStringLiteral("  Poste bloqué, client absent  ") + QString(230, QLatin1Char('x'))).left(200);
    EXPECT_EQ(posts[0].json()["reason"], kept.trimmed().toStdString());
    EXPECT_EQ(sessionFactory.made.at(0)->setup.kind, SessionKind::enrolled(kHostA, true));

    // A forced session is always a new one.
    view->present(ui::HostsSheet::force(*hostNamed("Poste A")));
    this->sheet<ForceSheet>()->reasonEditor()->setPlainText("Encore");
    this->sheet<ForceSheet>()->confirm();
    run();
    // The second forced request made a second session, and it opened in its own window.
    EXPECT_EQ(sessionFactory.made.size(), 2u);
    EXPECT_NE(windows[1], windows[0]);
}

TEST_F(HostsSheets, ANonManagersCatalogueSheetClosesWithoutARequest) {
    // The old view is dropped before signing in again, this time as a non-manager, so the new view
    // reads the new rights.
    view.reset();
    signIn(false, true);
    makeView();
    view->present(ui::HostsSheet::catalogue(*hostNamed("Poste A")));
    run();
    auto* sheet = this->sheet<CatalogueSheet>();
    ASSERT_NE(sheet, nullptr);
    // Saving as a non-manager closes the sheet and sends no PATCH.
    sheet->save();
    run();
    EXPECT_TRUE(sheet == nullptr || sheet->isClosed());
    EXPECT_FALSE(view->sheet());
    EXPECT_EQ(http->count(catalogueRoute), 0u);
}

TEST_F(HostsSheets, TheCatalogueSheetChecksLengthsSavesRefreshesAndCloses) {
    http->on(catalogueRoute, ScriptedHTTPTransport::empty(204));
    named(*view->rowMenu(kHostA), "rowCatalogue")->trigger();
    run();
    auto* sheet = this->sheet<CatalogueSheet>();
    ASSERT_NE(sheet, nullptr);
    // The sheet opens filled with the host's current group and tags.
    EXPECT_EQ(sheet->groupField()->text(), "Accueil");
    EXPECT_EQ(sheet->tagsField()->text(), "imprimante, rdc");
    EXPECT_TRUE(sheet->saveButton()->isDefault());

    // Escape does nothing in this sheet.
    press(sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet->isClosed());

    // 64 letters and a trailing space is refused locally. The error shows and nothing is sent.
    sheet->groupField()->setText(QString(64, QLatin1Char('g')) + QLatin1Char(' '));
    sheet->save();
    run();
    EXPECT_EQ(sheet->error(), "Vérifiez la longueur du groupe et des étiquettes.");
    EXPECT_EQ(http->count(catalogueRoute), 0u);

    sheet->groupField()->setText("  Direction ");
    // Empty pieces are dropped and each tag is trimmed, so ",, a ,b,," becomes ["a", "b"].
    sheet->tagsField()->setText(",, a ,b,,");
    // Counts host-list requests, so the test can check that a save triggers exactly one refresh.
    const auto listsBefore = http->count(kHosts);
    press(sheet->tagsField(), Qt::Key_Return);  // Return saves
    // While the request is pending the sheet is busy, and Save is disabled either on itself or
    // through a parent.
    EXPECT_TRUE(sheet->busy());
    EXPECT_FALSE(sheet->saveButton()->isEnabled() && sheet->saveButton()->isEnabledTo(sheet));
    run();
    const auto patches = http->requests(catalogueRoute);
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(patches[0].json(), (Json{{"group_name", "Direction"}, {"tags", {"a", "b"}}}));
    EXPECT_EQ(http->count(kHosts), listsBefore + 1);
    EXPECT_FALSE(view->sheet());
}

TEST_F(HostsSheets, ARefusedClassificationKeepsTheSheetOpenAndSignOutClosesIt) {
    // A conflict answer is what makes the first save fail.
    http->on(catalogueRoute, ScriptedHTTPTransport::json(409, {{"error", "conflict"}}));
    view->present(ui::HostsSheet::catalogue(*hostNamed("Poste A")));
    run();
    auto* sheet = this->sheet<CatalogueSheet>();
    sheet->save();
    run();
    ASSERT_TRUE(sheet->error());
    EXPECT_FALSE(sheet->error()->isEmpty());
    EXPECT_FALSE(sheet->busy());
    EXPECT_FALSE(sheet->isClosed());
    // Plain text, so error text from the server is never read as rich text.
    EXPECT_EQ(sheet->errorLabel()->textFormat(), Qt::PlainText);

    // A save in flight when the technician signs out: the sheet closes, the answer is dropped.
    http->on(catalogueRoute, ScriptedHTTPTransport::empty(204));
    sheet->save();
    model->signOut();
    run();
    EXPECT_FALSE(view->sheet());
    // The second PATCH was still sent, but sign-out closed the sheet and its answer changes
    // nothing.
    EXPECT_EQ(http->count(catalogueRoute), 2u);
}

TEST_F(HostsSheets, ARefusedRemovalKeepsTheSheetOpen) {
    // A forbidden answer is what makes the first removal fail.
    http->on(deleteRoute, ScriptedHTTPTransport::json(403, {{"error", "forbidden"}}));
    named(*view->rowMenu(kHostA), "rowRemove")->trigger();
    run();
    auto* sheet = this->sheet<RemoveSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(view->sheet()->id(), "remove-" + std::string(kHostA));
    QTest::mouseClick(sheet->removeButton(), Qt::LeftButton);
    // While the delete is pending, Remove is off and Cancel stays available.
    EXPECT_FALSE(sheet->removeButton()->isEnabled());
    EXPECT_TRUE(sheet->cancelButton()->isEnabled());
    run();
    EXPECT_EQ(http->count(deleteRoute), 1u);
    EXPECT_FALSE(sheet->isClosed());
    ASSERT_TRUE(sheet->error());
    EXPECT_FALSE(sheet->error()->isEmpty());
    // After a refusal, Remove is enabled again so the user can retry.
    EXPECT_TRUE(sheet->removeButton()->isEnabled());

    // Accepted: the key is forgotten, the list refreshed and the sheet closed.
    pin(kHostA);
    http->on(deleteRoute, ScriptedHTTPTransport::empty(204));
    // The refreshed list no longer holds the first host.
    listAnswers({threeHosts()[1], threeHosts()[2]});
    sheet->remove();
    run();
    EXPECT_FALSE(view->sheet());
    EXPECT_FALSE(pinned().contains(kHostA));
    EXPECT_FALSE(hostNamed("Poste A"));
}

TEST_F(HostsSheets, ARemovalSheetClosedBeforeTheAnswerIsLeftAlone) {
    // A server error arrives only after the sheet has already been closed.
    http->on(deleteRoute, ScriptedHTTPTransport::json(500, Json::object()));
    view->present(ui::HostsSheet::remove(*hostNamed("Poste A")));
    run();
    // A QPointer, because the closed sheet may be deleted while the answer is handled.
    QPointer<RemoveSheet> sheet = this->sheet<RemoveSheet>();
    sheet->remove();
    press(sheet, Qt::Key_Escape);
    EXPECT_TRUE(sheet->isClosed());
    run();
    EXPECT_TRUE(sheet.isNull() || !sheet->error());
    EXPECT_EQ(http->count(deleteRoute), 1u) << "closing does not cancel the removal";
    // The late failure raises no banner either.
    EXPECT_TRUE(bannerTexts().empty());
}

TEST_F(HostsSheets, OneSheetAtATimeAndTheHooksForEnrolmentAndWorkspaces) {
    actionsItem("actionsWorkspaces")->trigger();
    run();
    ASSERT_TRUE(view->sheet());
    EXPECT_EQ(view->sheet()->id(), "workspaces");
    // Kept as a QPointer, because presenting another sheet may delete this dialog.
    QPointer<QDialog> first = view->sheetDialog();
    EXPECT_EQ(first->objectName(), "workspaceSheet");
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowModality(), Qt::WindowModal);

    actionsItem("actionsEnrol")->trigger();
    run();
    EXPECT_EQ(view->sheet()->id(), "enrol");
    // Presenting the enrol sheet hid or deleted the workspace sheet. Only one sheet is up at a
    // time.
    EXPECT_TRUE(first.isNull() || !first->isVisible());
    // Both sheets came from the fixture's placeholder hooks, one each.
    EXPECT_EQ(placeholders, 2);

    // Rejecting the dialog clears the view's sheet and its dialog pointer.
    view->sheetDialog()->reject();
    run();
    EXPECT_FALSE(view->sheet());
    EXPECT_EQ(view->sheetDialog(), nullptr);
}

}  // namespace
}  // namespace aidra::testing
