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
        std::smatch m;
        const std::regex code("technicien : ([0-9]{6}) \\(valable");
        if (!std::regex_search(output, m, code)) return {};
        auto host = svc.tickets().findHost({.sessionCode = m[1].str()});
        return host ? host->sessionID : std::string();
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
    EXPECT_NE(output.find("Vérifiez avec cette personne les quatre mots : " + viewer.words()), std::string::npos);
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

TEST_F(AidraHostProgram, AnUnusableCommandLineSaysWhyAndExitsWithTwo) {
    launch({"--service", "http://support.example.com"});
    const int status = exitStatus();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

}  // namespace
}  // namespace aidra::testing
