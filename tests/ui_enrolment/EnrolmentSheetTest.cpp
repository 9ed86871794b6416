// The enrolment sheet step by step on the offscreen platform: the code panel and its
// link, the keys of each step, what closing does, and the outcome.
#include <zbar.h>

#include <QClipboard>
#include <QGuiApplication>

#include "EnrolmentSheetFixture.hpp"
#include "ui/common/FingerprintBlock.hpp"
#include "ui/enrolment/EnrolmentQRCode.hpp"

using namespace aidra;
using namespace aidra::testing;
using Case = EnrolmentStep::Case;
using Severity = ViewerEnding::Severity;

namespace {

// Installs the Qt application for the whole binary during static initialisation; the pointer
// itself is never read.
[[maybe_unused]] auto* const qt = QtTestApplication::install("test_ui_enrolment");

// Every QR code zbar finds in the image.
std::vector<std::string> decodeQR(const QImage& picture) {
    // zbar's Y800 format wants one unpadded byte per pixel, so the picture goes to 8-bit grey and
    // each scan line is copied on its own: QImage rows may be padded, and copying the buffer whole
    // would skew the rows.
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(grey.width()) * grey.height());
    for (int y = 0; y < grey.height(); ++y)
        std::copy_n(grey.constScanLine(y), grey.width(), bytes.begin() + static_cast<std::ptrdiff_t>(y) * grey.width());
    zbar::ImageScanner scanner;
    // Disabling every symbology and then enabling QR alone keeps stray barcode readings out, so a
    // one-element result means exactly one QR code.
    scanner.set_config(zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    scanner.set_config(zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    zbar::Image image(grey.width(), grey.height(), "Y800", bytes.data(), bytes.size());
    scanner.scan(image);
    std::vector<std::string> found;
    // Each symbol's data is appended in the order zbar found it; a picture with no readable code
    // yields an empty vector.
    for (auto symbol = image.symbol_begin(); symbol != image.symbol_end(); ++symbol)
        found.push_back(symbol->get_data());
    return found;
}

}  // namespace

// --- The code panel --------------------------------------------------------------------

TEST_F(EnrolmentSheetTest, OpeningShowsProgressThenTheCodeWithItsSpokenName) {
    present();
    // present() has no workspace here, so the sheet is still in opening with only the cancel
    // button, before the create is answered.
    EXPECT_EQ(step(), Case::opening);
    ASSERT_EQ(api().creates.size(), 1u);
    EXPECT_EQ(api().creates[0].workspaceID, std::nullopt);
    EXPECT_EQ(label("progressText")->text().toStdString(), "Ouverture d’un rattachement…");
    EXPECT_EQ(buttonTexts(sheet), (std::vector<std::string>{"Annuler"}));
    EXPECT_FALSE(shown(sheet, "workspaceLine"));  // no workspace, no "Client : {0}"

    // Answering the single create with a ticket moves the sheet to waiting for the client.
    api().creates.back().answer(ticket());
    settle();
    QLabel* code = label("codeLabel");
    ASSERT_TRUE(code);
    // The code is shown as two groups of three digits, while the accessible name spells out each
    // digit so a screen reader reads them one by one.
    EXPECT_EQ(code->text().toStdString(), "123 456");
    EXPECT_EQ(code->accessibleName().toStdString(), "Code : 1 2 3 4 5 6");
    EXPECT_EQ(code->textFormat(), Qt::PlainText);
    EXPECT_TRUE(code->textInteractionFlags() & Qt::TextSelectableByMouse);
    // The content area holds only the copy-link button; cancel and join live in the footer, with
    // join as the default button.
    EXPECT_EQ(buttonTexts(sheet.data()->view()->content()), (std::vector<std::string>{"Copier le lien"}));
    const auto& footer = sheet->view()->footerButtons();
    ASSERT_EQ(footer.size(), 2u);
    EXPECT_EQ(footer[0]->text().toStdString(), "Annuler");
    EXPECT_EQ(footer[1]->text().toStdString(), "Le client a saisi le code");
    EXPECT_TRUE(footer[1]->isDefault());
    // Answering the create must not make the sheet ask for another one.
    EXPECT_EQ(api().creates.size(), 1u);
}

TEST_F(EnrolmentSheetTest, AWorkspaceIsNamedInTheSheet) {
    // Markup and an ampersand in the name check that the label shows the text literally rather
    // than rendering it.
    workspace = "Cabinet <b>Martin</b> & fils";
    present(workspace);
    EXPECT_EQ(api().creates[0].workspaceID, kWorkspaceID);
    QLabel* line = label("workspaceLine");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text().toStdString(), "Client : Cabinet <b>Martin</b> & fils");
    EXPECT_EQ(line->textFormat(), Qt::PlainText);
}

TEST_F(EnrolmentSheetTest, ValidityInMinutesOrUntilTheExpiryHourInTheProcessTimeZone) {
    // 2025-01-15 13:05:30 UTC is 14:05 in Zurich (the test runs with TZ=Europe/Zurich), and
    // 2025-07-15 22:45 UTC is 00:45 there: a 24-hour clock whatever the language.
    const Date winter = Date{} + std::chrono::seconds(1736946330);
    const Date summer = Date{} + std::chrono::seconds(1752619500);
    // The cases show the rounding: 600 and 659 seconds both read 10 minutes and 59 reads 0, so the
    // count is whole minutes rounded down.
    const struct {
        EnrolmentTicket ticket;
        const char* expected;
    } cases[] = {
        {ticket("123456", std::nullopt, std::chrono::seconds(600)), "Valable 10 minutes, une seule fois."},
        {ticket("123456", std::nullopt, std::chrono::seconds(659)), "Valable 10 minutes, une seule fois."},
        {ticket("123456", std::nullopt, std::chrono::seconds(59)), "Valable 0 minutes, une seule fois."},
        {ticket("123456", winter), "Valable jusqu’à 14:05, une seule fois."},
        {ticket("123456", summer), "Valable jusqu’à 00:45, une seule fois."},
    };
    // Each case starts from a fresh sheet and an emptied creates list, so toWaiting's count check
    // and answer apply to this case's request alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        delete sheet.data();
        api().creates.clear();
        toWaiting(c.ticket);
        QLabel* validity = label("validityLabel");
        ASSERT_TRUE(validity);
        EXPECT_EQ(validity->text().toStdString(), c.expected);
    }
}

TEST_F(EnrolmentSheetTest, TheQRCodeDecodesToExactlyTheInvitationLink) {
    const struct {
        const char* service;
        const char* link;
    } cases[] = {
        {"https://aidra.example", "https://aidra.example/rattachement/#code=123456"},
        {"https://Aidra.Example:443", "https://aidra.example/rattachement/#code=123456"},
        {"http://127.0.0.1:8787", "http://127.0.0.1:8787/rattachement/#code=123456"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.service);
        delete sheet.data();
        api().creates.clear();
        // The address must be set before the sheet opens, since the link is built from it: in the
        // second case the host is lower-cased and https's default port 443 is dropped, while the
        // http case keeps its explicit port.
        model->address = ServerEndpoint::parse(c.service);
        toWaiting();
        QWidget* qr = shown(sheet, "qrCode");
        ASSERT_TRUE(qr);
        EXPECT_EQ(qr->accessibleName().toStdString(), "QR du lien temporaire de rattachement");
        EXPECT_EQ(qr->size(), QSize(160, 160));  // 128 points of code in 16 points of white
        // The grab includes the white margin, and the decode must yield exactly one QR code whose
        // text equals the link.
        EXPECT_EQ(decodeQR(qr->grab().toImage()), std::vector<std::string>{c.link});
    }
}

TEST_F(EnrolmentSheetTest, NoLinkBlockWithoutALinkTheCodePanelStaysUsable) {
    // The service address can never be clear text to a remote host (ServerEndpoint refuses
    // it), so the link is missing only for a code that is not six digits.
    toWaiting(ticket("12345"));
    // A five-digit code gives no link, yet the code itself and the join button remain usable.
    EXPECT_TRUE(label("codeLabel"));
    EXPECT_FALSE(shown(sheet, "linkBlock"));
    EXPECT_FALSE(shown(sheet, "qrCode"));
    EXPECT_FALSE(button("copyLinkButton"));
    ASSERT_TRUE(button("joinButton"));
    EXPECT_TRUE(button("joinButton")->isEnabled());
}

TEST_F(EnrolmentSheetTest, QRCodeOfTooLongATextIsLeftOut) {
    // 3000 characters is more than a QR code can hold, so the result is a null image; an empty
    // text is refused the same way.
    EXPECT_TRUE(ui::enrolmentQRCode(std::string(3000, 'a')).isNull());
    EXPECT_TRUE(ui::enrolmentQRCode("").isNull());
    const QImage image = ui::enrolmentQRCode("https://aidra.example/rattachement/#code=123456");
    ASSERT_FALSE(image.isNull());
    // The image is whole modules scaled up, so its width is a multiple of kQRPixelsPerModule.
    EXPECT_EQ(image.width() % ui::kQRPixelsPerModule, 0);
}

TEST_F(EnrolmentSheetTest, CopyingTheLinkStaysShownAfterRecommencer) {
    // The copy button is still offered while joining.
    toJoining();
    // Filling the clipboard with other text first proves that the click itself wrote the link.
    QGuiApplication::clipboard()->setText(QStringLiteral("autre chose"));
    click("copyLinkButton");
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "https://aidra.example/rattachement/#code=123456");
    EXPECT_EQ(button("copyLinkButton")->text().toStdString(), "Lien copié");

    // The host closes before the words: a warning, and "Recommencer" opens a new code.
    session().report(SessionPhase::ended({4002, "client_closed", true, false, Severity::info, "Le client a fermé."}));
    settle();
    ASSERT_EQ(step(), Case::finished);
    EXPECT_EQ(buttonTexts(sheet), (std::vector<std::string>{"Recommencer", "Fermer"}));
    click("restartButton");
    // Recommencer returns to opening and makes a second create rather than reusing the first
    // ticket.
    EXPECT_EQ(step(), Case::opening);
    ASSERT_EQ(api().creates.size(), 2u);
    api().creates.back().answer(ticket("654321"));
    settle();
    EXPECT_EQ(label("codeLabel")->text().toStdString(), "654 321");
    // The copied state survives the restart, so the button already reads as copied for the new
    // code.
    EXPECT_EQ(button("copyLinkButton")->text().toStdString(), "Lien copié");
    EXPECT_TRUE(api().deletes.empty());  // reset leaves the old enrolment to expire
}

TEST_F(EnrolmentSheetTest, AJoinNoticeShowsUnderTheCode) {
    // A claim answered with not-found, followed by the session ending on the grant failure,
    // returns the sheet to waiting instead of ending the enrolment.
    toWaiting();
    click("joinButton");
    session().requestGrant();
    api().claims.back().answer(
        ServiceFailure(APIError(APIError::Kind::notFound, 404, std::nullopt, "Code inconnu, expiré ou déjà utilisé.")));
    settle();
    session().endWithGrantFailure();
    settle();
    ASSERT_EQ(step(), Case::waitingForClient);
    auto* notice = shown<ui::Banner>(sheet, "joinErrorBanner");
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->severity(), Severity::warning);
    EXPECT_EQ(notice->textLabel()->text().toStdString(), EnrolmentController::joinNotice());
    // Join stays the default button, so Return tries again with the same code.
    EXPECT_TRUE(button("joinButton")->isDefault());
}

// --- Keys -----------------------------------------------------------------------------

TEST_F(EnrolmentSheetTest, ReturnAndEscapeOnlyWhereTheStepHasThem) {
    // Opening: Escape is "Annuler", which withdraws nothing yet and closes.
    present();
    pressKey(sheet, Qt::Key_Return);
    settle();
    EXPECT_EQ(step(), Case::opening);
    pressKey(sheet, Qt::Key_Escape);
    settle();
    // Escape in opening closes the sheet, and the QPointer turns null.
    EXPECT_FALSE(sheet);

    // Waiting for the client: Return joins.
    toWaiting();
    pressKey(sheet, Qt::Key_Return);
    settle();
    EXPECT_EQ(step(), Case::joining);
    // Return in waiting acts as the join button and makes exactly one ceremony session.
    ASSERT_EQ(model->ceremonies->made.size(), 1u);

    // Joining, comparing, awaiting the key: neither key does anything.
    for (const auto key : {Qt::Key_Return, Qt::Key_Escape}) pressKey(sheet, key);
    settle();
    ASSERT_TRUE(sheet);
    // Both keys are ignored while joining: the sheet is still open and still joining.
    EXPECT_EQ(step(), Case::joining);
    session().requestGrant();
    api().claims.back().answer(grant());
    session().pair();
    session().reportWords(kWords);
    settle();
    ASSERT_EQ(step(), Case::comparing);
    for (const auto key : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Enter}) pressKey(sheet, key);
    // Tabbing onto a comparison button and pressing Return does not press it either.
    button("wordsMatchButton")->setFocus();
    // Even with focus on the match button, Return must not answer the comparison; the comparison
    // buttons are not default or auto-default.
    pressKey(sheet, Qt::Key_Return);
    settle();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(step(), Case::comparing);
    click("wordsMatchButton");
    ASSERT_EQ(step(), Case::awaitingKey);
    for (const auto key : {Qt::Key_Return, Qt::Key_Escape}) pressKey(sheet, key);
    settle();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(step(), Case::awaitingKey);
    // None of the ignored Escape presses withdrew the enrolment.
    EXPECT_TRUE(api().deletes.empty());

    // Finished: Escape does nothing, Return is "Fermer".
    announce();
    ASSERT_EQ(step(), Case::finished);
    pressKey(sheet, Qt::Key_Escape);
    settle();
    ASSERT_TRUE(sheet);
    // Escape did nothing in the finished step, but Return closes through Fermer.
    pressKey(sheet, Qt::Key_Return);
    settle();
    EXPECT_FALSE(sheet);
    // Closing a finished enrolment sends no delete.
    EXPECT_TRUE(api().deletes.empty());
}

TEST_F(EnrolmentSheetTest, AFailedOpeningRetriesOnReturnAndClosesOnEscape) {
    toFailed();
    auto* banner = shown<ui::Banner>(sheet, "failureBanner");
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->severity(), Severity::warning);
    EXPECT_EQ(banner->textLabel()->text().toStdString(), "Le service est en maintenance. Réessayez plus tard.");
    EXPECT_EQ(buttonTexts(sheet), (std::vector<std::string>{"Fermer", "Réessayer"}));
    // Return is Réessayer here: the sheet goes back to opening with a second create.
    pressKey(sheet, Qt::Key_Return);
    settle();
    EXPECT_EQ(step(), Case::opening);
    EXPECT_EQ(api().creates.size(), 2u);

    api().creates.back().answer(
        ServiceFailure(APIError(APIError::Kind::unavailable, 503, std::nullopt, "Indisponible.")));
    settle();
    // After a second failure, Escape closes; nothing was created, so nothing is deleted.
    pressKey(sheet, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(sheet);
    EXPECT_TRUE(api().deletes.empty());
}

// --- Closing ----------------------------------------------------------------------------

TEST_F(EnrolmentSheetTest, AnnulerWithdrawsTheEnrolmentThenCloses) {
    toWaiting();
    // Cancel sends exactly one delete, for the enrolment ID the ticket carried.
    click("cancelButton");
    ASSERT_EQ(api().deletes.size(), 1u);
    EXPECT_EQ(api().deletes[0].enrolmentID, kEnrolmentID);
    ASSERT_TRUE(sheet);  // waits for the withdrawal, with nothing else to press
    EXPECT_FALSE(button("joinButton")->isEnabled());
    // A second cancel while the withdrawal is pending sends nothing more.
    click("cancelButton");
    EXPECT_EQ(api().deletes.size(), 1u);

    // Only the answer to the delete closes the sheet.
    api().deletes[0].answer(Done{});
    settle();
    EXPECT_FALSE(sheet);
    EXPECT_EQ(api().deletes.size(), 1u);  // the disappearance's own cancel finds nothing left
}

TEST_F(EnrolmentSheetTest, AWithdrawalAnsweredAfterTheSheetIsGoneTouchesNothing) {
    toWaiting();
    click("cancelButton");
    // The sheet is destroyed while its delete is pending.
    delete sheet.data();
    settle();
    // The late answer causes no second delete and reaches no widget.
    api().deletes[0].answer(Done{});
    settle();
    EXPECT_EQ(api().deletes.size(), 1u);
}

TEST_F(EnrolmentSheetTest, ClosingWhileComparingDeletesTheEnrolmentByAnyRoad) {
    // The window manager's close button.
    toComparing();
    // The window manager's close removes the sheet, deletes the enrolment once and stops the
    // ceremony session once.
    sheet->close();
    settle();
    EXPECT_FALSE(sheet);
    ASSERT_EQ(api().deletes.size(), 1u);
    EXPECT_EQ(api().deletes[0].enrolmentID, kEnrolmentID);
    EXPECT_EQ(session().stops, 1);

    // The presenter goes away with its sheet.
    api().deletes.clear();
    // The sheet is made as a child of this presenter, so deleting the presenter destroys the sheet
    // with it.
    presenter = new QWidget;
    toComparing();
    delete presenter;
    presenter = nullptr;
    settle();
    EXPECT_FALSE(sheet);
    ASSERT_EQ(api().deletes.size(), 1u);
    // session() is now the second sheet's ceremony, which was also stopped once.
    EXPECT_EQ(session().stops, 1);
}

TEST_F(EnrolmentSheetTest, ClosingWhenFinishedSendsNothing) {
    // A pinned enrolment ends with a success banner and a lone Fermer, and closing it sends no
    // delete.
    toPinned();
    auto* banner = shown<ui::Banner>(sheet, "outcomeBanner");
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->severity(), Severity::success);
    EXPECT_EQ(buttonTexts(sheet), (std::vector<std::string>{"Fermer"}));
    click("closeButton");
    EXPECT_FALSE(sheet);
    EXPECT_TRUE(api().deletes.empty());

    toComparing();
    // A new sheet, since the first one was closed above.
    click("wordsDifferButton");  // alarm: withdrawn once, in the background
    ASSERT_EQ(step(), Case::finished);
    EXPECT_EQ(api().deletes.size(), 1u);
    EXPECT_EQ(buttonTexts(sheet), (std::vector<std::string>{"Fermer"}));
    sheet->close();
    settle();
    EXPECT_FALSE(sheet);
    // The alarm's single background delete is not repeated when the sheet closes.
    EXPECT_EQ(api().deletes.size(), 1u);
}

// --- Comparing and the outcome ------------------------------------------------------------

TEST_F(EnrolmentSheetTest, TheComparisonShowsTheWordsAndTheKeyWhenItArrives) {
    toComparing();
    auto* block = shown<ui::FingerprintBlock>(sheet, "fingerprintBlock");
    ASSERT_TRUE(block);
    EXPECT_FALSE(block->compact());
    ASSERT_EQ(block->wordLabels().size(), 4u);
    EXPECT_EQ(block->wordLabels()[2]->text().toStdString(), "cerise");
    // The sheet makes room for the words at their full size instead of cutting the last one.
    QLabel* last = block->wordLabels()[3];
    // A visible region equal to the label's own size means that no part of the last word is
    // clipped.
    EXPECT_EQ(last->visibleRegion().boundingRect().size(), last->size());
    EXPECT_EQ(label("progressText")->text().toStdString(), "Le client compare, puis confirme sur son Mac…");
    EXPECT_FALSE(shown(sheet, "keyAnnounced"));
    EXPECT_EQ(buttonTexts(sheet),
              (std::vector<std::string>{"Les mots diffèrent — tout arrêter", "Le client confirme : mots identiques",
                                        "Annuler le rattachement"}));
    // No button in the comparison is default or auto-default, which is why Return answers none of
    // them.
    for (auto* b : sheet->findChildren<QPushButton*>()) EXPECT_FALSE(b->isDefault() || b->autoDefault());

    announce();  // the key before the answer: it waits
    EXPECT_EQ(step(), Case::comparing);
    QLabel* key = label("keyAnnouncedText");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->text().toStdString(),
              "Le poste a transmis sa clé d’identité. Elle ne sera épinglée qu’après votre réponse ci-dessous.");
    // The key announced early is shown but not pinned until the technician answers.
    EXPECT_FALSE(model->pins->pinnedHostIDs().contains(kHostID));
    click("wordsMatchButton");
    EXPECT_EQ(step(), Case::finished);
    // The match answer pins the host's key and finishes the enrolment at once.
    EXPECT_TRUE(model->pins->pinnedHostIDs().contains(kHostID));
}

TEST_F(EnrolmentSheetTest, AwaitingTheKeyShowsTheCompactWords) {
    toAwaitingKey();
    auto* block = shown<ui::FingerprintBlock>(sheet, "fingerprintBlock");
    ASSERT_TRUE(block);
    // Once the words are confirmed the fingerprint block turns compact and cancelling the
    // enrolment is the only button left.
    EXPECT_TRUE(block->compact());
    EXPECT_EQ(buttonTexts(sheet), (std::vector<std::string>{"Annuler le rattachement"}));
    click("cancelEnrolmentButton");
    ASSERT_EQ(api().deletes.size(), 1u);
    // As with Annuler, the sheet closes only once the delete is answered.
    api().deletes[0].answer(Done{});
    settle();
    EXPECT_FALSE(sheet);
}

TEST_F(EnrolmentSheetTest, TheOutcomeNamesTheHostOnceTheListHoldsIt) {
    toPinned();
    auto* banner = shown<ui::Banner>(sheet, "outcomeBanner");
    ASSERT_TRUE(banner);
    // The outcome has no detail line until the host list contains the pinned host's ID.
    EXPECT_EQ(banner->detailLabel(), nullptr);

    HostSummary host;
    host.id = kHostID;
    host.name = "Mac de <i>Léa</i>";
    model->hostList = {host};
    // notify() makes the sheet read the new host list and rebuild the outcome banner, so the
    // banner is fetched again below.
    model->notify();
    settle();
    banner = shown<ui::Banner>(sheet, "outcomeBanner");
    ASSERT_TRUE(banner && banner->detailLabel());
    // The host name is quoted inside the detail line and shown as plain text, markup and all.
    EXPECT_EQ(banner->detailLabel()->text().toStdString(), "Poste : « Mac de <i>Léa</i> ».");
    EXPECT_EQ(banner->detailLabel()->textFormat(), Qt::PlainText);
}

TEST_F(EnrolmentSheetTest, AlarmOutcomesOfferNoRestart) {
    toComparing();
    click("wordsDifferButton");
    auto* banner = shown<ui::Banner>(sheet, "outcomeBanner");
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->severity(), Severity::alarm);
    // After an alarm there is no restart, and Fermer is the default button, so Return closes the
    // sheet.
    EXPECT_FALSE(button("restartButton"));
    EXPECT_TRUE(button("closeButton")->isDefault());
}
