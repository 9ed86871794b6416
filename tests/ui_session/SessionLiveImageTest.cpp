// One session from its grant to its live image to its close, on virtual time: the model
// builds it with the production factory (a real viewer session, a real libavcodec
// decoder, a frame sink), a scripted relay connection carries it, and the test plays the
// service's grant and the host, which seals a test pattern made by the project's H.264
// encoder. The window's live image must show each colour block where it belongs, with
// black bars, on the pixels it paints.
#include <gtest/gtest.h>

#include "SessionWindowFixture.hpp"  // first: it chooses how QTest sends mouse events

#include <nlohmann/json.hpp>

#include "console/session/SessionControllerFactory.hpp"
#include "core/crypto/SessionKeys.hpp"
#include "core/proto/Base64URL.hpp"
#include "support/FakeTransport.hpp"
#include "ui/session/SessionPreviewView.hpp"

namespace aidra::testing {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kSessionID = "2b0e6a3c-5d1f-4e8a-9c7b-3f2a1d0e9c8b";
constexpr const char* kTicket = "0123456789abcdef0123456789abcdef";

const auto& kBlocks = EncodedPattern::blocks;
constexpr int kWidth = EncodedPattern::width, kHeight = EncodedPattern::height;

// Every block's centre shows its colour, and the image rectangle keeps the pattern's ratio
// with black outside it.
void expectPattern(const QImage& shot, const QRect& image) {
    ASSERT_FALSE(image.isEmpty());
    EXPECT_NEAR(static_cast<double>(image.width()) / image.height(), 16.0 / 9.0, 0.02);
    for (std::size_t k = 0; k < kBlocks.size(); ++k) {
        const int column = static_cast<int>(k % 3), row = static_cast<int>(k / 3);
        const QPoint centre(image.left() + image.width() * (2 * column + 1) / 6,
                            image.top() + image.height() * (2 * row + 1) / 4);
        const QColor seen = shot.pixelColor(centre);
        SCOPED_TRACE("block " + std::to_string(k));
        EXPECT_NEAR(seen.red(), kBlocks[k].r, 12);
        EXPECT_NEAR(seen.green(), kBlocks[k].g, 12);
        EXPECT_NEAR(seen.blue(), kBlocks[k].b, 12);
    }
    const auto black = [&](QPoint p) {
        const QColor c = shot.pixelColor(p);
        return c.red() == 0 && c.green() == 0 && c.blue() == 0;
    };
    // The bars: the middle of each side strip outside the image.
    if (image.top() > 0) {
        EXPECT_TRUE(black({image.center().x(), image.top() / 2}));
        EXPECT_TRUE(black({image.center().x(), (image.bottom() + shot.height()) / 2}));
    } else {
        ASSERT_GT(image.left(), 0) << "bars on one pair of sides at least";
        EXPECT_TRUE(black({image.left() / 2, image.center().y()}));
        EXPECT_TRUE(black({(image.right() + shot.width()) / 2, image.center().y()}));
    }
}

class SessionLiveImage : public SessionWindowTest {
protected:
    SessionLiveImage() {
        auto s = services();
        s.makeSession = sessionControllerFactory(
            {.main = main,
             .pasteboard = pasteboard,
             .makeTransport = [this](const std::string& url) -> std::shared_ptr<TunnelTransport> {
                 relayURLs.push_back(url);
                 return transport;
             },
             .makeQueue = [this](const std::string&) -> ExecutorRef { return main; },
             .makeDecoderBackend = {},  // the real one
             .makeClock = {},
             .limits = {}});
        consoleModel = std::make_shared<ConsoleModel>(std::move(s));
    }

    SessionGrant grantFor() const {
        SessionGrant g;
        g.sessionID = kSessionID;
        g.ticket = kTicket;
        g.agentPublicKey = hostKeypair.publicKeyRaw();
        g.expiresIn = 60s;
        return g;
    }
    // The relay hands the console one frame, once it asks for one.
    void deliver(MsgType type, Bytes payload) {
        run();
        transport->deliverFrame(type, 0, std::move(payload));
        run();
    }
    void deliverSealed(MsgType type, ByteView plaintext) {
        const Frame f = hostKeys->sealFrame(type, 0, Direction::agentToViewer, plaintext);
        deliver(f.msgType, f.payload);
    }

    std::shared_ptr<Waiter> wire = std::make_shared<Waiter>();
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>(wire);
    std::vector<std::string> relayURLs;
    Keypair hostKeypair;
    std::shared_ptr<SessionKeys> hostKeys;
};

TEST_F(SessionLiveImage, OneSessionFromItsGrantToItsLiveImageToItsClose) {
    std::vector<std::string> publicKeys;
    const std::string id = consoleModel->makeSession(SessionKind::code(), "Séance par code",
                                                     [&](std::string key, GrantAnswer answer) {
                                                         publicKeys.push_back(key);
                                                         main->post([this, answer] { answer(grantFor()); });
                                                     });
    auto controller = std::dynamic_pointer_cast<SessionController>(consoleModel->sessionController(id));
    ASSERT_TRUE(controller);
    ui::SessionWindow* w = window(id, QSize(1200, 640));
    ASSERT_NE(w->content(), nullptr);
    ASSERT_EQ(publicKeys.size(), 1u);
    const auto viewerKey = Base64URL::decode(publicKeys[0]);
    ASSERT_TRUE(viewerKey);
    hostKeys = SessionKeys::deriveForSession(hostKeypair, *viewerKey, kSessionID);
    ASSERT_TRUE(hostKeys);
    EXPECT_EQ(controller->phase(), SessionPhase::connecting());
    ASSERT_EQ(relayURLs.size(), 1u);
    EXPECT_EQ(controller->fingerprint().size(), 4u);
    EXPECT_EQ(w->content()->phasePanel()->objectName().toStdString(), "connectingPanel");

    // The relay announces the host; the client compares the four words.
    const json peer{{"session_id", kSessionID},
                    {"pubkey", Base64URL::encode(hostKeypair.publicKeyRaw())},
                    {"operator", "Claire Technicienne"},
                    {"relay_capabilities", json::array({"collaboration_v1"})},
                    {"displays", json::array({json{{"id", 0}, {"w", kWidth}, {"h", kHeight}, {"scale", 1}, {"name", "Écran"}}})}};
    deliver(MsgType::peer, bytesOf(peer.dump()));
    EXPECT_EQ(controller->phase(), SessionPhase::awaitingConsent());
    EXPECT_EQ(w->content()->phasePanel()->objectName().toStdString(), "wordComparisonPanel");

    // The client accepted: the host's media configuration and first key frame.
    const EncodedPattern pattern = EncodedPattern::make();
    ASSERT_EQ(pattern.samples.size(), 3u);
    const json config{{"codec", pattern.config.codec},
                      {"width", kWidth},
                      {"height", kHeight},
                      {"scale", 1},
                      {"display", 0},
                      {"avcc", pattern.config.avcc}};
    deliverSealed(MsgType::mediaConfig, bytesOf(config.dump()));
    EXPECT_TRUE(controller->isLive());
    EXPECT_EQ(w->content()->phasePanel()->objectName().toStdString(), "firstImagePanel");
    for (const auto& s : pattern.samples) deliverSealed(MsgType::video, VideoSample::encoded(s.ptsMicros, s.isKeyframe, s.data));
    ASSERT_TRUE(controller->firstFrameShown());
    EXPECT_EQ(controller->videoSize(), (ViewSize{kWidth, kHeight}));
    ASSERT_TRUE(w->content()->showsLiveImage());

    ui::RemoteDisplayView* live = w->content()->liveView();
    QImage shot = live->grab().toImage();
    expectPattern(shot, live->imageRect());
    EXPECT_GT(live->imageRect().left(), 0) << "a wide area: bars left and right";
    (void)shoot(*w, QStringLiteral("session-live-image"));

    // A preview of the same session shows the same picture.
    ui::SessionPreviewView preview(*controller);
    preview.resize(260, 180);
    preview.show();
    run();
    expectPattern(preview.grab().toImage(), preview.imageRect());

    // A tall area: bars above and below; the image is converted again at its new size.
    const auto conversions = live->conversions();
    w->resize(700, 900);
    run();
    shot = live->grab().toImage();
    expectPattern(shot, live->imageRect());
    EXPECT_GT(live->imageRect().top(), 0);
    EXPECT_GT(live->conversions(), conversions);

    // The technician ends the session, then closes its window.
    w->content()->controlBar()->endAction()->trigger();
    run();
    EXPECT_TRUE(controller->isEnded());
    EXPECT_TRUE(controller->ending()->byOperator);
    ASSERT_TRUE(transport->ending());
    EXPECT_EQ(transport->ending()->code, 1000) << "a normal close towards the relay";
    EXPECT_EQ(w->content()->phasePanel()->objectName().toStdString(), "endPanel");
    EXPECT_TRUE(live->layer()->take().frame.empty()) << "the media's end removed the picture";
    EXPECT_EQ(controller->journal().back().substr(10), controller->ending()->message);
    ASSERT_EQ(w->content()->controlBar()->endAction()->text().toStdString(), "Fermer");
    QPointer<ui::SessionWindow> held = w;
    w->content()->controlBar()->endAction()->trigger();
    run();
    EXPECT_TRUE(held.isNull());
    EXPECT_TRUE(consoleModel->sessions().empty());
    EXPECT_EQ(consoleModel->sessionRevision(), 1);
}

}  // namespace
}  // namespace aidra::testing
