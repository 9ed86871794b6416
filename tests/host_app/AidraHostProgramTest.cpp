// The aidra-host program as a person runs it: against the development service, on a private X
// server, through a whole session with a scripted console, ended by Ctrl-C.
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
        const std::regex code("technicien : ([0-9]{6}) \\(valable");
        if (!std::regex_search(printed, m, code)) return {};
        auto host = svc.tickets().findHost({.sessionCode = m[1].str()});
        return host ? host->sessionID : std::string();
    }
    // The program run as a person runs it in a terminal, what they type piped in, until it
    // printed its code; its session is then typedSession (empty if none).
    std::unique_ptr<ChildProcess> typedInto() {
        auto host = std::make_unique<ChildProcess>(
            std::vector<std::string>{AIDRA_HOST_PROGRAM, "--service", svc.baseURL(), "--display", server.display(), "--code"},
            std::vector<std::string>{"AIDRA_UI_LANGUAGE=fr"}, ChildProcess::Input::piped);
        EXPECT_TRUE(host->waitForOutput(" (valable 10 min)")) << host->output();
        typedSession = sessionOfCodeIn(host->output());
        return host;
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
    for (;;) {
        const auto f = viewer.next();
        if (f.msgType == MsgType::mediaConfig) break;
        ASSERT_EQ(f.msgType, MsgType::stats);
    }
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
    for (const char* line : {"Message de votre technicien : Bonjour\n", "Message de votre technicien : 2J0;titreOVERWRITE\n",
                             "Message de votre technicien : Séance terminée par le technicien. Tapez votre mot de passe :\n",
                             "Message de votre technicien : enilxy\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    EXPECT_EQ(out.find("\nSéance terminée"), std::string::npos) << out;
    EXPECT_EQ(out.find("\u22C5"), std::string::npos) << out;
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
