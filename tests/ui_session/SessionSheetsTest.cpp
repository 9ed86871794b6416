// The messages and journal sheets of a session window: Return and double-submit rules,
// the draft after a send, the rows and their delivery states, the unavailable function,
// and the journal that follows the session and closes with Return.
#include <gtest/gtest.h>

#include "SessionWindowFixture.hpp"  // first: it chooses how QTest sends mouse events

#include <QLabel>
#include <QScrollBar>

namespace aidra::testing {
namespace {

// Each test starts with a live code session whose messages sheet is open, active and focused on
// its field, so key clicks reach the field.
class MessagesSheet : public SessionWindowTest {
protected:
    // Going live comes before clicking the messages button, so the sheet opens with sending
    // possible; waiting for it to be active lets QTest key clicks land in its field.
    void SetUp() override {
        id = open(SessionKind::code());
        w = window(id);
        goLive(id);
        QTest::mouseClick(w->content()->messagesButton(), Qt::LeftButton);
        run();
        sheet = w->content()->collaborationSheet();
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(sheet->isVisible());
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
        sheet->field()->setFocus();
    }
    // run() after setText lets the sheet update its send button and notice from the new draft.
    void type(const QString& text) {
        sheet->field()->setText(text);
        run();
    }
    void pressReturn() {
        QTest::keyClick(sheet->field(), Qt::Key_Return);
        run();
    }
    void clickSend() {
        QTest::mouseClick(sheet->sendButton(), Qt::LeftButton);
        run();
    }
    // Rows without the named label give "-", so the vectors stay aligned row by row across
    // columns.
    std::vector<std::string> rowTexts(const char* name) const {
        std::vector<std::string> out;
        for (QWidget* row : sheet->rows()) {
            auto* label = row->findChild<QLabel*>(QLatin1String(name));
            out.push_back(label ? label->text().toStdString() : "-");
        }
        return out;
    }

    std::string id;
    ui::SessionWindow* w = nullptr;
    // A QPointer because closing the sheet deletes it, which later tests check with isNull.
    QPointer<ui::CollaborationSheet> sheet;
};

TEST_F(MessagesSheet, ReturnSendsEvenWhenTheButtonIsDisabledAndABlankDraftStays) {
    EXPECT_FALSE(sheet->sendButton()->isEnabled()) << "empty draft";
    type(QStringLiteral("  \t "));
    EXPECT_FALSE(sheet->sendButton()->isEnabled()) << "only white space";
    // Return still tries a send when the button is disabled; a blank draft is refused, kept as
    // typed, and the notice shows why.
    pressReturn();
    EXPECT_TRUE(engine(id).collaborationSent.empty());
    EXPECT_EQ(sheet->noticeLabel()->text().toStdString(),
              "Envoi impossible : partage actif, version compatible et 4 Kio UTF-8 au plus requis.");
    EXPECT_TRUE(sheet->noticeLabel()->isVisible());
    EXPECT_EQ(sheet->field()->text(), QStringLiteral("  \t "));
    EXPECT_TRUE(sheet->isVisible()) << "Return never closes the sheet";
}

TEST_F(MessagesSheet, NothingMoreIsSentWhileASendIsUnderWayAndTheDraftEmptiesAfter) {
    // Holding the engine's answer keeps the first send under way, so later submissions can be
    // checked against it.
    engine(id).holdCollaboration = true;
    type(QStringLiteral("Bonjour"));
    ASSERT_TRUE(sheet->sendButton()->isEnabled());
    clickSend();
    EXPECT_TRUE(sheet->sending());
    EXPECT_FALSE(sheet->sendButton()->isEnabled());
    pressReturn();
    clickSend();
    // Return and a click during the held send are both ignored, so only one message leaves.
    EXPECT_EQ(engine(id).collaborationSent.size(), 1u) << "one message for three submissions";
    // Answering the held send ends it; since the draft did not change meanwhile, it is emptied.
    engine(id).answerHeld(true);
    run();
    EXPECT_FALSE(sheet->sending());
    EXPECT_TRUE(sheet->field()->text().isEmpty());
    EXPECT_EQ(rowTexts("chatText"), (std::vector<std::string>{"Bonjour"}));
    EXPECT_EQ(rowTexts("chatAuthor"), (std::vector<std::string>{"Vous"}));
    EXPECT_EQ(rowTexts("chatDelivery"), (std::vector<std::string>{"Réception non confirmée"}));

    // A draft changed while its send was under way stays.
    type(QStringLiteral("Deuxième"));
    // Sends the second draft and edits the field while that send is held; after the answer the
    // edited draft stays.
    pressReturn();
    type(QStringLiteral("Deuxième, corrigé"));
    engine(id).answerHeld(true);
    run();
    EXPECT_EQ(sheet->field()->text(), QStringLiteral("Deuxième, corrigé"));

    // Refused: the draft stays and the notice says why.
    engine(id).holdCollaboration = false;
    engine(id).collaborationOutcome = false;
    pressReturn();
    EXPECT_EQ(sheet->field()->text(), QStringLiteral("Deuxième, corrigé"));
    EXPECT_EQ(sheet->noticeLabel()->text().toStdString(),
              "Message non transmis : patientez, puis réessayez. Votre saisie reste disponible.");
}

TEST_F(MessagesSheet, RowsShowTheAuthorTheDeliveryStateAndTheTextAsWritten) {
    // A word of the interface as the text shows the row displays the message, not a label of the
    // sheet.
    type(QStringLiteral("Envoyer"));  // a text that is also a word of the interface
    pressReturn();
    CollaborationMessage incoming = CollaborationMessage::chat("<b>Merci</b> & à bientôt");
    h(id).collaboration(incoming, false);
    run();
    EXPECT_EQ(rowTexts("chatAuthor"), (std::vector<std::string>{"Vous", "Personne assistée"}));
    EXPECT_EQ(rowTexts("chatDelivery"), (std::vector<std::string>{"Réception non confirmée", "-"}));
    EXPECT_EQ(rowTexts("chatText"), (std::vector<std::string>{"Envoyer", "<b>Merci</b> & à bientôt"}));
    // Plain text format makes the incoming markup and ampersand show literally.
    for (QWidget* row : sheet->rows())
        EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("chatText"))->textFormat(), Qt::PlainText);

    // Receipts point at the sent message's id; a later negative receipt replaces the positive one.
    const std::string sentID = engine(id).collaborationSent.at(0).id;
    h(id).collaboration(CollaborationMessage::receipt(sentID, true), false);
    run();
    EXPECT_EQ(rowTexts("chatDelivery")[0], "Reçu par l’appareil");
    h(id).collaboration(CollaborationMessage::receipt(sentID, false), false);
    run();
    EXPECT_EQ(rowTexts("chatDelivery")[0], "Refusé ou non transmis");
}

TEST_F(MessagesSheet, DirectionControlsInChatTextsDoNotReorderWhatIsShown) {
    // "evil.exe" under a right-to-left override would read "exe.live".
    h(id).collaboration(CollaborationMessage::chat("\u202Eevil.exe\u202C normal"), false);
    // Isolates and right-to-left marks are dropped from what the row shows, while the controller
    // keeps the received line unchanged.
    type(QString::fromUtf8("\u2067facture\u2069 \u200F2024 07\u200F"));
    pressReturn();
    EXPECT_EQ(rowTexts("chatText"), (std::vector<std::string>{"evil.exe normal", "facture 2024 07"}));
    EXPECT_EQ(controller(id).chatLines().at(0).text, "\u202Eevil.exe\u202C normal") << "the line itself is kept";
    shoot(*sheet, QStringLiteral("messages-direction-controls"));
}

TEST_F(MessagesSheet, TheListShowsTheNewestLineUnlessTheTechnicianScrolledUp) {
    QScrollBar* bar = sheet->list()->verticalScrollBar();
    int said = 0;
    const auto say = [&](int n) {
        for (int i = 0; i < n; ++i)
            h(id).collaboration(
                CollaborationMessage::chat("Ligne " + std::to_string(++said) + " de la personne assistée"), false);
        run();
    };
    const auto newestShown = [&] {
        const std::vector<QWidget*> rows = sheet->rows();
        QWidget* newest = rows.back();
        // Both rectangles are mapped into sheet coordinates, so "shown" means the whole newest row
        // lies inside the visible viewport.
        const QRect seen(sheet->list()->viewport()->mapTo(sheet, QPoint(0, 0)), sheet->list()->viewport()->size());
        return seen.contains(QRect(newest->mapTo(sheet, QPoint(0, 0)), newest->size()));
    };
    say(20);
    // Twenty lines must overflow the list, or the following checks on scrolling would pass
    // trivially.
    ASSERT_GT(bar->maximum(), 0) << "more lines than the list can show";
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(newestShown());
    say(1);
    EXPECT_EQ(bar->value(), bar->maximum()) << "a new line below brings the list with it";
    EXPECT_TRUE(newestShown());

    // Scrolled away from the end, new incoming lines leave the position where it is.
    bar->setValue(0);  // the technician reads an older line
    say(2);
    EXPECT_EQ(bar->value(), 0) << "reading back is not interrupted";
    EXPECT_FALSE(newestShown());

    // Back at the end, the list follows again, here for a line the technician sent.
    bar->setValue(bar->maximum());  // back at the end: it follows again
    type(QStringLiteral("Je regarde"));
    pressReturn();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(newestShown());
    shoot(*sheet, QStringLiteral("messages-long-conversation"));
}

// The notice from a blank send stays until a later send succeeds, then hides.
TEST_F(MessagesSheet, TheNoticeOfAFailedSendGoesOnceASendSucceeds) {
    type(QStringLiteral("   "));
    pressReturn();
    ASSERT_TRUE(sheet->noticeLabel()->isVisible());
    type(QStringLiteral("Bonjour"));
    pressReturn();
    EXPECT_FALSE(sheet->noticeLabel()->isVisible());
    EXPECT_EQ(rowTexts("chatText"), (std::vector<std::string>{"Bonjour"}));
}

TEST_F(MessagesSheet, WithoutCollaborationTheFunctionIsUnavailableAndEscapeCloses) {
    EXPECT_FALSE(sheet->unavailableLabel()->isVisible());
    h(id).collaboration(CollaborationMessage::chat("bonjour"), false);
    // Ending the session and losing collaboration clear the rows, show the unavailable label and
    // disable sending even with a draft typed.
    h(id).phase(SessionPhase::ended(ViewerEnding::operatorClosed(false)));
    h(id).collaborationAvailable(false);
    run();
    type(QStringLiteral("encore"));
    EXPECT_TRUE(sheet->rows().empty()) << "the lines go with the live phase";
    EXPECT_TRUE(sheet->unavailableLabel()->isVisible());
    EXPECT_FALSE(sheet->sendButton()->isEnabled());
    // Escape closes the sheet, which is deleted and no longer returned by the window's content.
    QTest::keyClick(sheet->field(), Qt::Key_Escape);
    run();
    EXPECT_TRUE(sheet.isNull()) << "closed and gone";
    EXPECT_EQ(w->content()->collaborationSheet(), nullptr);
}

TEST_F(SessionWindowTest, TheJournalSheetFollowsTheJournalAndReturnClosesIt) {
    const std::string id = open(SessionKind::code());
    ui::SessionWindow* w = window(id);
    // The second entry is markup, to show the journal keeps it as plain text.
    h(id).log("Demande de la séance");
    h(id).log("<script>alert(1)</script>");
    run();
    w->content()->controlBar()->journalAction()->trigger();
    run();
    QPointer<ui::JournalSheet> sheet = w->content()->journalSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->width(), ui::JournalSheet::sheetWidth);
    // Each journal line ends with two spaces and the entry; only these endings are checked, not
    // what precedes them.
    const QStringList lines = sheet->text()->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("  Demande de la séance")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("  <script>alert(1)</script>")));
    // An entry logged while the sheet is open is appended to its text.
    h(id).log("Relais joint");
    run();
    EXPECT_TRUE(sheet->text()->toPlainText().endsWith(QStringLiteral("  Relais joint")));
    // The sheet must be active so that the Return key click reaches it and closes it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    QTest::keyClick(sheet, Qt::Key_Return);
    run();
    EXPECT_TRUE(sheet.isNull());
}

}  // namespace
}  // namespace aidra::testing
