#pragma once
// Session windows over the real console model on virtual time: the model's sessions are
// session controllers over recording engines (the test plays the viewer session through
// their observers) with a decoder on the same executor, and a small launcher opens one
// window per session, bringing an open one to the front instead of making another.
#define QTEST_QPA_MOUSE_HANDLING  // as the other files of this program: mouse events enter at the window
#include <QApplication>
#include <QPointer>
#include <QTest>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "console/session/SessionController.hpp"
#include "core/proto/Base64URL.hpp"
#include "core/video/H264Encoder.hpp"
#include "media/h264/X264Backend.hpp"
#include "media/h264/AVCodecDecoderBackend.hpp"
#include "model/ModelFixture.hpp"
#include "support/FakeClipboard.hpp"
#include "support/FakeVideoDecoderBackend.hpp"
#include "support/QtTestApplication.hpp"
#include "support/RecordingViewerEngine.hpp"
#include "support/RunOnExecutor.hpp"
#include "ui/session/SessionWindow.hpp"

namespace aidra::testing {

inline constexpr const char* kHostID = "6f1c2a3e-0d4b-4c8a-9e21-5b7f3c9d1a20";
inline const std::vector<std::string> kWords{"abeille", "falaise", "tonnerre", "cerise"};

// A test pattern of six colour blocks, three across and two down, encoded by the project's
// H.264 encoder: its media configuration and its first samples.
struct EncodedPattern {
    struct Colour {
        std::uint8_t r, g, b;
    };
    static constexpr int width = 384, height = 216;  // 16:9
    static inline const std::vector<Colour> blocks{{230, 30, 30}, {30, 200, 60}, {40, 60, 230},
                                                   {240, 220, 40}, {40, 210, 220}, {220, 50, 200}};

    MediaConfigPayload config;
    std::vector<VideoSample> samples;

    static EncodedPattern make(int frames = 3) {
        auto pixels = std::make_shared<std::vector<std::uint8_t>>(width * height * 4);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const Colour& c = blocks[static_cast<std::size_t>((y * 2 / height) * 3 + x * 3 / width)];
                std::uint8_t* p = pixels->data() + (y * width + x) * 4;
                p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = 255;
            }
        }
        EncodedPattern out;
        H264Encoder encoder({width, height, 2'000'000, 30}, [&](const EncodedSample& s) { out.samples.push_back(s); },
                            x264BackendFactory());
        for (int i = 0; i < frames; ++i)
            encoder.encode({std::shared_ptr<const std::uint8_t>(pixels, pixels->data()), width, height, width * 4,
                            std::chrono::milliseconds(33 * i), {}});
        out.config = {encoder.codecString().value_or(MediaConfigPayload::defaultCodec), width, height, 1, 0,
                      Base64URL::encode(encoder.avcc().value_or(Bytes{}))};
        return out;
    }
};

class SessionWindowTest : public ModelTest {
protected:
    struct Made {
        std::shared_ptr<RecordingViewerEngine> engine;
        std::shared_ptr<SessionController> controller;
    };

    SessionWindowTest() {
        auto s = services();
        s.makeSession = [this](SessionSetup setup) -> std::shared_ptr<RegisteredSession> {
            auto engine = std::make_shared<RecordingViewerEngine>(main);
            std::shared_ptr<VideoDecoderBackend> backend =
                realDecoder ? makeAVCodecDecoderBackend() : std::make_shared<FakeVideoDecoderBackend>(decoderScript);
            auto controller = SessionController::make(setup, {.session = engine,
                                                              .decoder = VideoDecoder::make(main, backend),
                                                              .frameSink = std::make_shared<FrameSink>(main, [main = main] { return main->now(); }),
                                                              .pasteboard = pasteboard,
                                                              .main = main,
                                                              .wallClock = {}});
            made[setup.id] = {engine, controller};
            return controller;
        };
        consoleModel = std::make_shared<ConsoleModel>(std::move(s));
    }
    ~SessionWindowTest() override {
        for (auto& [id, window] : windows)
            if (window) delete window.data();
        QCoreApplication::processEvents();
    }

    // A registered and started session of that kind.
    std::string open(SessionKind kind, std::string title = "Mac de Léa") {
        const std::string id = consoleModel->makeSession(kind, std::move(title), [](std::string, GrantAnswer) {});
        settle();
        return id;
    }
    RecordingViewerEngine& engine(const std::string& id) { return *made.at(id).engine; }
    SessionController& controller(const std::string& id) { return *made.at(id).controller; }
    ViewerHandlers& h(const std::string& id) { return engine(id).handlers; }

    // The launcher: the session's window, brought to the front; made when it has none.
    ui::SessionWindow* window(const std::string& id, QSize size = QSize(1100, 720)) {
        if (auto existing = windows[id]) {
            existing->present();
            run();
            return existing;
        }
        auto* made = new ui::SessionWindow(consoleModel, id);
        made->setAttribute(Qt::WA_DeleteOnClose);
        made->setWindowTitle(QStringLiteral("Séance"));  // as the application's window manager does
        made->resize(size);
        windows[id] = made;
        made->present();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(made));
        run();
        return made;
    }

    // The model's executors and Qt's events, until neither has anything left.
    void run() {
        for (int i = 0; i < 4; ++i) {
            settle();
            QCoreApplication::processEvents();
        }
        settle();
    }
    // What the widget draws at its current size, as <artefacts>/<name>.png, checked.
    static QImage shoot(QWidget& widget, const QString& name) { return saveCheckedPicture(widget, name); }
    // The host's pattern through the session's media sinks (a real decoder shows it).
    void showPattern(const std::string& id) {
        const EncodedPattern pattern = EncodedPattern::make();
        onQueue([&] { engine(id).sinks.configure(pattern.config); });
        for (const auto& s : pattern.samples) engine(id).sinks.video(s);
        run();
    }
    // A media sink runs on the engine's queue: the main executor.
    void onQueue(const std::function<void()>& work) { runOn(*main, work); }

    // The phases up to live, with collaboration and the four words.
    void goLive(const std::string& id) {
        h(id).phase(SessionPhase::requesting());
        h(id).fingerprint(kWords);
        h(id).phase(SessionPhase::connecting());
        h(id).phase(SessionPhase::awaitingConsent());
        h(id).phase(SessionPhase::live());
        h(id).collaborationAvailable(true);
        run();
    }
    // Signed in with a password, the first list arrived.
    void signIn() {
        acceptPassword();
        consoleModel->signIn("manon@demo.test", "motdepasse");
        settle();
        ASSERT_EQ(consoleModel->auth(), AuthState::authenticated());
    }

    std::shared_ptr<ConsoleModel> consoleModel;
    std::map<std::string, Made> made;
    std::map<std::string, QPointer<ui::SessionWindow>> windows;
    std::shared_ptr<FakeClipboard> pasteboard = std::make_shared<FakeClipboard>();
    std::shared_ptr<FakeDecoderScript> decoderScript = std::make_shared<FakeDecoderScript>();
    bool realDecoder = false;
};

}  // namespace aidra::testing
