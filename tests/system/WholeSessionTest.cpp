// A technician and a client, each at their own screen: the technician signs in through the
// service's web page, joins the client's session, sees the client's screen, compares the
// four words, clicks and types into it, hands over clipboard text, chats both ways, and
// ends the session from the console, which ends the client's program.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>

#include "SystemFixture.hpp"
#include "ui/common/FingerprintBlock.hpp"
#include "ui/session/CollaborationSheet.hpp"

namespace aidra::testing {
namespace {

using namespace std::chrono_literals;

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : " · ") + w;
    return out;
}

// Runs xdotool on the technician's screen.
bool xdotool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "xdotool");
    return outputOf(arguments, TechnicianDesk::display()).has_value();
}

// The host program's terminal as the person sees it, beside the console's window.
QImage besideTerminal(const QImage& window, const std::string& terminal) {
    QPlainTextEdit text(QString::fromStdString(terminal));
    text.setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 9));
    text.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text.resize(640, window.height());
    text.moveCursor(QTextCursor::End);
    const QImage right = text.grab().toImage();
    QImage both(window.width() + right.width() + 8, window.height(), QImage::Format_RGB32);
    both.fill(Qt::darkGray);
    QPainter p(&both);
    p.drawImage(0, 0, window);
    p.drawImage(window.width() + 8, 0, right);
    return both;
}

using WholeSession = WholeSystem;

TEST_F(WholeSession, ACodeSessionFromSignInToTheConsoleEndingIt) {
    host = startHost({"--code", "--consent=accept"});
    const std::string code = printedCode(*host);
    ASSERT_EQ(code.size(), 6u) << host->output();

    signIn();
    const std::string id = joinByCode(code);
    ASSERT_FALSE(id.empty());
    ui::SessionWindow* window = sessionWindow(id);
    ASSERT_NE(window, nullptr);
    auto session = controller(id);
    ASSERT_TRUE(session);
    ASSERT_TRUE(waitFor([&] { return session->isLive(); })) << joined(session->journal());

    // The client's screen, live.
    expectHostPicture(*window);

    // The same four words at both ends: in the console's reminder, and on the client's terminal.
    ASSERT_TRUE(hostPrinted("Accord donné d’office")) << host->output();
    const std::string words = printedWords(*host);
    ASSERT_FALSE(words.empty()) << host->output();
    EXPECT_EQ(joined(session->fingerprint()), words);
    auto* block = window->content()->findChild<ui::FingerprintBlock*>();
    ASSERT_NE(block, nullptr);
    std::vector<std::string> shown;
    for (QLabel* l : block->wordLabels()) shown.push_back(l->text().toStdString());
    EXPECT_EQ(joined(shown), words);
    const QImage live = saveScreenshot(*window, QStringLiteral("system-session-live"));
    saveScreenshot(besideTerminal(live, host->output()), QStringLiteral("system-four-words-both-ends"));

    // A click in the image lands where it points on the client's screen.
    ui::RemoteDisplayView* view = window->content()->liveView();
    const QRect image = view->imageRect();
    const QPoint target(kHostWidth / 4, kHostHeight * 3 / 4);
    const QPoint global = view->mapToGlobal(QPoint(image.left() + image.width() / 4, image.top() + image.height() * 3 / 4));
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(global.x()), std::to_string(global.y()), "click", "1"}));
    EXPECT_TRUE(waitFor([&] { return desktop->sawButtonPress(1, target, 3); }));
    const auto pointer = desktop->pointer();
    EXPECT_NEAR(pointer.x, target.x(), 3);
    EXPECT_NEAR(pointer.y, target.y(), 3);

    // The click gave the image the keyboard: a typed key reaches the client's focused window.
    EXPECT_TRUE(waitFor([&] { return view->holdsKeyboard(); }));
    ASSERT_TRUE(xdotool({"key", "a"}));
    const std::uint8_t a = desktop->keycodeOf(0x61);
    ASSERT_NE(a, 0);
    EXPECT_TRUE(waitFor([&] { return desktop->sawKeyPress(a); }));

    // Clipboard text goes over; the client's computer confirms it.
    const std::string handed = "Imprimante : salle 3, file « compta »";
    QGuiApplication::clipboard()->setText(QString::fromStdString(handed));
    window->content()->controlBar()->sendClipboardAction()->trigger();
    EXPECT_TRUE(waitFor([&] {
        return session->clipboardNotice() == std::optional<std::string>("Le poste du client a confirmé la réception du texte.");
    })) << session->clipboardNotice().value_or("(none)");
    EXPECT_EQ(outputOf({"xclip", "-o", "-selection", "clipboard"}, hostScreen.display()), handed);

    // Chat both ways.
    ASSERT_TRUE(hostPrinted("Vous pouvez écrire à votre technicien")) << host->output();
    ASSERT_TRUE(waitFor([&] { return session->collaborationAvailable(); }));
    window->content()->openCollaboration();
    ui::CollaborationSheet* chat = window->content()->collaborationSheet();
    ASSERT_NE(chat, nullptr);
    chat->field()->setText(QStringLiteral("Bonjour, je regarde votre imprimante."));
    chat->send();
    EXPECT_TRUE(hostPrinted("Message de votre technicien : Bonjour, je regarde votre imprimante.")) << host->output();
    EXPECT_TRUE(waitFor([&] {
        const auto& lines = session->chatLines();
        return lines.size() == 1 && lines[0].outgoing && lines[0].accepted == std::optional<bool>(true);
    }));
    ASSERT_TRUE(host->write("Merci, elle est au deuxième étage.\n"));
    EXPECT_TRUE(waitFor([&] {
        const auto& lines = session->chatLines();
        return lines.size() == 2 && !lines[1].outgoing && lines[1].text == "Merci, elle est au deuxième étage.";
    }));
    EXPECT_TRUE(hostPrinted("Votre technicien a reçu votre message.")) << host->output();
    EXPECT_TRUE(waitFor([&] { return chat->rows().size() == 2; }));
    chat->close();

    // The technician ends the session: the client's program says so and ends.
    window->content()->controlBar()->endAction()->trigger();
    ASSERT_TRUE(waitFor([&] { return session->isEnded(); }));
    EXPECT_TRUE(session->ending()->byOperator);
    const auto status = host->wait();
    ASSERT_TRUE(status) << host->output();
    EXPECT_EQ(*status, 1) << "a session ended by the other side carries its close: " << host->output();
    EXPECT_NE(host->output().find("La séance est terminée."), std::string::npos) << host->output();
    EXPECT_TRUE(waitFor([&] { return window->content()->phasePanel() != nullptr; }));
    EXPECT_EQ(window->content()->phasePanel()->objectName().toStdString(), "endPanel");
}

}  // namespace
}  // namespace aidra::testing
