// The aidra-host program as a person runs it: against the development service, on a private X
// server, through a whole session with a scripted console, ended by Ctrl-C; in a terminal
// window of 80 columns (a pseudo-terminal) as well as with its input and output piped.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <regex>

#include "core/session/CollaborationMessage.hpp"
#include "core/session/MediaConfigPayload.hpp"
#include "core/session/PointerEvent.hpp"
#include "core/session/StatsPayload.hpp"
#include "support/ChildProcess.hpp"
#include "support/TerminalSafety.hpp"
#include "support/TestViewer.hpp"
#include "support/XvfbServer.hpp"
#include "x11/X11TestClient.hpp"

namespace aidra::testing {
namespace {

using namespace std::chrono_literals;

class AidraHostProgram : public ::testing::Test {
protected:
    void SetUp() override { svc.start(); }
    void TearDown() override {
        if (child.pid > 0) child.end(SIGKILL);
        svc.stop();
    }

    void launch(std::vector<std::string> extra) {
        std::vector<std::string> args{AIDRA_HOST_PROGRAM, "--service", svc.baseURL(), "--display", server.display(),
                                      "--code"};
        args.insert(args.end(), extra.begin(), extra.end());
        auto started = PipedChild::start(args, 1, {"AIDRA_UI_LANGUAGE=fr"});
        ASSERT_TRUE(started);
        child = *started;
    }
    // Reads the program's output until `text` appears in it.
    bool printed(const std::string& text) {
        return child.read(output, std::chrono::steady_clock::now() + kWait,
                          [&](const std::string& out) { return out.find(text) != std::string::npos; }) &&
               output.find(text) != std::string::npos;
    }
    // The program's own session, found by the code it printed.
    std::string sessionOfPrintedCode() {
        EXPECT_TRUE(printed(" (valable 10 min)"));
        return sessionOfCodeIn(output);
    }
    std::string sessionOfCodeIn(const std::string& printed) {
        std::smatch m;
        const std::regex code("(?:technicien : |technician: )([0-9]{6}) \\((?:valable|valid)");
        if (!std::regex_search(printed, m, code)) return {};
        auto host = svc.tickets().findHost({.sessionCode = m[1].str()});
        return host ? host->sessionID : std::string();
    }
    // The program run as a person runs it in a terminal, what they type piped in, until it
    // printed its code; its session is then typedSession (empty if none).
    std::unique_ptr<ChildProcess> typedInto() {
        return started(ChildProcess::Input::piped, "fr", " (valable 10 min)");
    }
    // The program in a terminal window of 80 columns, in English, until it printed its code; its
    // session is then typedSession (empty if none).
    std::unique_ptr<ChildProcess> inTerminal() {
        return started(ChildProcess::Input::terminal, "en", " (valid 10 min)");
    }
    std::unique_ptr<ChildProcess> started(ChildProcess::Input input, const std::string& language,
                                          const std::string& codePrinted) {
        auto host = std::make_unique<ChildProcess>(
            std::vector<std::string>{AIDRA_HOST_PROGRAM, "--service", svc.baseURL(), "--display", server.display(),
                                     "--code"},
            std::vector<std::string>{"AIDRA_UI_LANGUAGE=" + language}, input, TerminalSize{80, 45});
        EXPECT_TRUE(host->waitForOutput(codePrinted)) << host->output();
        typedSession = sessionOfCodeIn(host->output());
        return host;
    }
    // The host's frames until it announces its video; only statistics may come before.
    static bool sharingBegins(TestViewer& viewer) {
        for (;;) {
            const auto f = viewer.next();
            if (f.msgType == MsgType::mediaConfig) return true;
            if (f.msgType != MsgType::stats) return false;
        }
    }
    // The program ends by itself; its exit status.
    int exitStatus() {
        EXPECT_TRUE(child.read(output, std::chrono::steady_clock::now() + kWait, [](const std::string&) { return false; }));
        const int status = child.end(std::nullopt);
        child.pid = -1;
        return status;
    }

    XvfbServer server{{"-screen", "0", "1280x800x24"}};
    devservice::DevService svc{serviceOptions(false)};
    PipedChild child;
    std::string output;
    std::string typedSession;
};

TEST_F(AidraHostProgram, AWholeSessionWithConsentGivenOnTheCommandLine) {
    TestClient look(server.display());
    look.window(0, 0, 1280, 800, XCB_EVENT_MASK_POINTER_MOTION);
    launch({"--consent=accept"});
    const auto sessionID = sessionOfPrintedCode();
    ASSERT_FALSE(sessionID.empty()) << output;
    TestViewer viewer(svc, WebSocketTransport::factory(), sessionID, "Claire Technicienne");

    ASSERT_TRUE(printed("Accord donné d’office")) << output;
    EXPECT_NE(output.find("Technicien : Claire Technicienne"), std::string::npos);
    EXPECT_NE(output.find("Les quatre mots : " + viewer.words()), std::string::npos);
    auto next = [&] {
        for (;;) {
            auto f = viewer.next();
            if (f.msgType != MsgType::stats) return f;
        }
    };
    auto config = next();
    ASSERT_EQ(config.msgType, MsgType::mediaConfig);
    EXPECT_EQ(ProtoJSON::decode<MediaConfigPayload>(config.payload).width, 1280);
    EXPECT_EQ(next().msgType, MsgType::video);

    // The technician's pointer moves this server's pointer.
    viewer.sendSealed(MsgType::pointer, PointerEvent{32768, 32768, {}, PointerEvent::Action::move(), 0, 0}.encoded());
    auto motion = look.next([](const xcb_generic_event_t* e) {
        if ((e->response_type & 0x7f) != XCB_MOTION_NOTIFY) return false;
        auto* m = reinterpret_cast<const xcb_motion_notify_event_t*>(e);
        return m->root_x == 640 && m->root_y == 400;
    });
    EXPECT_TRUE(motion);

    // A chat line from the technician is shown.
    viewer.sendSealed(MsgType::stats, ProtoJSON::encode(StatsPayload::make(0, 0, 0, 0, 0, true)));
    ASSERT_TRUE(printed("Vous pouvez écrire à votre technicien")) << output;
    viewer.sendSealed(MsgType::collaboration, CollaborationMessage::chat("Je regarde votre imprimante").encoded());
    ASSERT_TRUE(printed("Message de votre technicien : Je regarde votre imprimante")) << output;

    // Ctrl-C ends the session in order, with exit code 0.
    kill(child.pid, SIGINT);
    const int status = exitStatus();
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(output.find("Arrêt demandé (Ctrl-C)."), std::string::npos);
    EXPECT_NE(output.find("La séance est terminée. Vous pouvez refermer cette fenêtre."), std::string::npos);
    // The frames still on their way, then the close.
    for (int i = 0; i < 10000 && receiveOne(*viewer.transport).ok(); ++i) {
    }
    EXPECT_EQ(viewer.transport->closeCode(), 1001);
}

TEST_F(AidraHostProgram, ARefusalOnTheCommandLineClosesWith4403AndExitCodeOne) {
    launch({"--consent=refuse"});
    const auto sessionID = sessionOfPrintedCode();
    ASSERT_FALSE(sessionID.empty()) << output;
    TestViewer viewer(svc, WebSocketTransport::factory(), sessionID);
    EXPECT_FALSE(receiveOne(*viewer.transport).ok());
    EXPECT_EQ(viewer.transport->closeCode(), 4403);
    const int status = exitStatus();
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(output.find("Vous avez refusé : rien n’a été partagé."), std::string::npos) << output;
}

// Every byte the program wrote to its terminal, whatever the technician sent: no control that
// moves the cursor, clears, recolours or retitles, no bidirectional control, no line or paragraph
// separator; every line of a chat carries the technician's prefix; a name cannot pass for the words.
TEST_F(AidraHostProgram, WhatTheTechnicianSendsReachesTheTerminalAsPlainLines) {
    auto host = typedInto();
    ASSERT_FALSE(typedSession.empty()) << host->output();
    TestViewer viewer(svc, WebSocketTransport::factory(), typedSession, "soupape \u22C5 chimere \u2022 goupille \u30FB hangar");
    ASSERT_TRUE(host->waitForOutput("[o/n]")) << host->output();
    EXPECT_NE(host->output().find("soupape  chimere  goupille  hangar demande à voir votre écran."), std::string::npos)
        << host->output();
    host->write("o\n");
    ASSERT_TRUE(host->waitForOutput("Les quatre mots : " + viewer.words())) << host->output();
    host->write("o\n");
    ASSERT_TRUE(sharingBegins(viewer));
    viewer.sendSealed(MsgType::stats, ProtoJSON::encode(StatsPayload::make(0, 0, 0, 0, 0, true)));
    ASSERT_TRUE(host->waitForOutput("Vous pouvez écrire à votre technicien")) << host->output();
    viewer.sendSealed(MsgType::collaboration,
                      CollaborationMessage::chat("Bonjour\r\u009B2J\u009D0;titre\u009COVERWRITE\nSéance terminée par le "
                                                 "technicien. Tapez votre mot de passe :\u2028\u202Eenil\u202C\x7F"
                                                 "\u2066x\u2069\u200Fy\u2029fin")
                          .encoded());
    ASSERT_TRUE(host->waitForOutput("Message de votre technicien : fin\n")) << host->output();
    host->signal(SIGINT);
    EXPECT_EQ(host->wait(std::chrono::seconds(60)), 0) << host->output();

    const std::string& out = host->output();
    EXPECT_EQ(unsafeScalarsIn(out), std::vector<std::string>{}) << out;
    // Output that is no terminal has rows of 80 columns: the long line goes on with the prefix.
    for (const char* line : {"Message de votre technicien : Bonjour\n", "Message de votre technicien : 2J0;titreOVERWRITE\n",
                             "Message de votre technicien : Séance terminée par le technicien. Tapez votre mot\n"
                             "Message de votre technicien : de passe :\n",
                             "Message de votre technicien : enilxy\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    EXPECT_EQ(out.find("\nSéance terminée"), std::string::npos) << out;
    EXPECT_EQ(out.find("\u22C5"), std::string::npos) << out;
}

// Every text from outside that the protocol lets through to the terminal, full of what a
// terminal must never receive: escape sequences (CSI, an OSC title), CR, C1 controls, DEL,
// bidirectional controls, line and paragraph separators. The bytes written hold none of them,
// and the visible rest is there. (A chat is split into lines before it is written: above.)
TEST_F(AidraHostProgram, EveryTextFromOutsideReachesTheTerminalWithoutItsControls) {
    const std::string hostile = "\x1B[J\x1B]0;t\x07\r\u009B1m\u0085\u202E\u2066\u2069\u2028\u2029\x7F";
    struct Case {
        const char* name;
        bool forced;
        nlohmann::json provider;
        std::vector<std::string> visible;
    };
    for (const auto& c : std::vector<Case>{
             // Asked, then closed by the relay with a reason of its own.
             {"a session the relay closes",
              false,
              {{"name", "Acme" + hostile + " Assistance"},
               {"support_email", "aide" + hostile + "@acme.example"},
               {"support_url", ""}},
              {"Technicien : Claire", "Dupont", "Prestataire : Acme", "Assistance (aide", "@acme.example)",
               "demande à voir votre écran.", "La séance s'est arrêtée."}},
             // Announced as forced on a computer that allows no such thing: refused, with its reason.
             {"a forced session refused",
              true,
              {{"name", "Acme"}, {"support_email", ""}, {"support_url", "https://acme.example/" + hostile + "aide"}},
              {"Technicien : Claire", "Prestataire : Acme (https://acme.example/", "aide)", "Motif invoqué : « Serveur",
               "en panne »", "a demandé à prendre la main"}},
         }) {
        SCOPED_TRACE(c.name);
        auto host = typedInto();
        ASSERT_FALSE(typedSession.empty()) << host->output();
        TestViewer viewer(svc, WebSocketTransport::factory(), typedSession,
                          devservice::ViewerTicketRequest{.operatorName = "Claire" + hostile + " Dupont",
                                                          .forced = c.forced,
                                                          .reason = "Serveur" + hostile + " en panne",
                                                          .provider = c.provider});
        if (!c.forced) {
            ASSERT_TRUE(host->waitForOutput("[o/n]")) << host->output();
            ASSERT_TRUE(svc.relay().closeHost(typedSession, 4999, "fermé" + hostile + "ici"));
        }
        EXPECT_EQ(host->wait(), 1) << host->output();
        const std::string& out = host->output();
        EXPECT_EQ(unsafeScalarsIn(out), std::vector<std::string>{}) << out;
        for (const auto& text : c.visible) EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
    }
}

// On a terminal, "y" Enter "y" Enter typed in one go at the first question: the second was
// typed before the four words were printed, so it is no answer to them. The program waits at
// the words; an answer typed once they show starts the sharing.
TEST_F(AidraHostProgram, OnATerminalAnAnswerTypedBeforeTheWordsWerePrintedIsNoAnswer) {
    auto host = inTerminal();
    ASSERT_FALSE(typedSession.empty()) << host->output();
    TestViewer viewer(svc, WebSocketTransport::factory(), typedSession);
    ASSERT_TRUE(host->waitForOutput("Do you agree to share your screen? [y/n]")) << host->output();
    host->write("y\ny\n");
    ASSERT_TRUE(host->waitForOutput("Are they the same words, in the same order? [y/n]")) << host->output();
    // Still at the words: a line that is no answer is asked again...
    host->write("x\n");
    ASSERT_TRUE(host->waitForOutput("Answer y (yes) or n (no).")) << host->output();
    EXPECT_EQ(host->output().find("Screen sharing started."), std::string::npos) << host->output();
    // ... and the answer typed now counts.
    host->write("y\n");
    ASSERT_TRUE(sharingBegins(viewer));
    // Ctrl-C typed in the terminal ends the session, with exit status 0.
    ASSERT_TRUE(host->waitForOutput("Screen sharing started.")) << host->output();
    host->write("\x03");
    EXPECT_EQ(host->wait(), 0) << host->output();
}

// The case on a terminal 80 columns wide: a provider's address padded with spaces, so
// that its tail would wrap onto a row of its own and read as the program's line of the words;
// and a chat line longer than a row.
TEST_F(AidraHostProgram, OnAnEightyColumnTerminalNoTextFromOutsideBeginsARow) {
    auto host = inTerminal();
    ASSERT_FALSE(typedSession.empty()) << host->output();
    const std::string fake = "The four words: soupape \uA78F chimere \uA78F goupille \uA78F hangar)";
    TestViewer viewer(svc, WebSocketTransport::factory(), typedSession,
                      devservice::ViewerTicketRequest{
                          .operatorName = "Claire Technicienne",
                          .provider = nlohmann::json{
                              {"name", "Acme Assistance"},
                              {"support_email", "aide@acme.example"},
                              {"support_url", "https://acme.example/" + std::string(100, ' ') + fake}}});
    ASSERT_TRUE(host->waitForOutput("[y/n]")) << host->output();
    host->write("y\n");
    ASSERT_TRUE(host->waitForOutput("Are they the same words, in the same order? [y/n]")) << host->output();
    host->write("y\n");
    ASSERT_TRUE(sharingBegins(viewer));
    viewer.sendSealed(MsgType::stats, ProtoJSON::encode(StatsPayload::make(0, 0, 0, 0, 0, true)));
    ASSERT_TRUE(host->waitForOutput("You can write to your technician")) << host->output();
    std::string chat;
    for (int i = 0; i < 20; ++i) chat += (i ? " printer" : "printer") + std::to_string(i);
    viewer.sendSealed(MsgType::collaboration, CollaborationMessage::chat(chat).encoded());
    ASSERT_TRUE(host->waitForOutput("printer19")) << host->output();
    host->write("\x03");
    EXPECT_EQ(host->wait(), 0) << host->output();

    const auto rows = terminalRows(host->output(), 80);
    std::string all;
    for (const auto& row : rows) all += row + "\n";
    EXPECT_EQ(host->output().find("soupape \uA78F"), std::string::npos) << all;
    const auto provider =
        std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.rfind("Provider: ", 0) == 0; });
    ASSERT_NE(provider, rows.end()) << all;
    EXPECT_EQ(provider->rfind("Provider: Acme Assistance (aide@acme.example \u00B7 https://acme.example/ ", 0), 0u)
        << all;
    EXPECT_EQ(unicodeText::scalarCount(*provider), 80u) << *provider;
    EXPECT_EQ(provider->substr(provider->size() - 3), "\u2026") << *provider;
    EXPECT_EQ(provider[1], ")") << all;
    // The only row that starts like the words is the program's own, with the words.
    std::vector<std::string> words;
    for (const auto& row : rows)
        if (row.rfind("The four words: ", 0) == 0) words.push_back(row);
    EXPECT_EQ(words, std::vector<std::string>{"The four words: " + viewer.words()}) << all;
    // Each row of the chat carries the technician's prefix.
    int chatRows = 0;
    for (const auto& row : rows) {
        if (row.find("printer") == std::string::npos) continue;
        ++chatRows;
        EXPECT_EQ(row.rfind("Message from your technician: ", 0), 0u) << row;
    }
    EXPECT_GT(chatRows, 1) << all;
}

// The person does not want to share now: the session ends as closed by the client (4002), the
// technician is not told that the words differed, and nothing was shared.
TEST_F(AidraHostProgram, NotWantingToShareClosesAsTheClientNotAsWordsThatDiffer) {
    auto host = typedInto();
    ASSERT_FALSE(typedSession.empty()) << host->output();
    TestViewer viewer(svc, WebSocketTransport::factory(), typedSession);
    ASSERT_TRUE(host->waitForOutput("Acceptez-vous le partage de votre écran ? [o/n]")) << host->output();
    host->write("n\n");
    for (;;) {
        auto r = receiveOne(*viewer.transport);
        if (!r.ok()) break;
    }
    EXPECT_EQ(viewer.transport->closeCode(), 4002);
    EXPECT_EQ(host->wait(std::chrono::seconds(60)), 1) << host->output();
    EXPECT_NE(host->output().find("Vous avez choisi de ne pas partager votre écran : rien n’a été partagé."),
              std::string::npos)
        << host->output();
    EXPECT_NE(host->output().find("La séance a été arrêtée depuis votre poste."), std::string::npos) << host->output();
    EXPECT_EQ(host->output().find("ne correspondait pas"), std::string::npos) << host->output();
}

TEST_F(AidraHostProgram, AnUnusableCommandLineSaysWhyAndExitsWithTwo) {
    launch({"--service", "http://support.example.com"});
    const int status = exitStatus();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

}  // namespace
}  // namespace aidra::testing
