// Glass to glass on one machine: aidra-host on an X server of its own (a code session, consent
// given at the start) against the development service in-process, and the console's session
// (its production factory: viewer session, libavcodec decoder, frame sink) with its live widget
// on the offscreen platform. Per iteration:
//
// - a test client fills the host's screen with a new colour; the time until the live widget
//   has painted a picture of that colour (the host reads the screen as soon as the server
//   reports the drawing, one frame interval after its last frame at the soonest);
// - then each stage alone, on the same picture, in the same run: an X11 capture of the screen,
//   our encoder (BGRA to I420 and x264), the sealed frame's trip through the relay (seal, relay,
//   open), the libavcodec decode, and the widget's conversion and drawing at the same size;
// - a click in the live widget, and the time until the host's pointer is where it points;
// - a pause longer than a frame interval, so the next change does not wait behind the frame
//   that shows the pointer's move (the host sends at most 30 frames a second).
//
// Counters: g2g_median_ms, g2g_p99_ms (capture to painted), stages_median_ms, stages_p99_ms
// (the sum of the stages alone, per picture), g2g_over_stages (median over median; the goal
// is 1.3 at most); capture_ms, encode_ms, relay_ms, decode_ms, paint_ms (medians of each
// stage alone); click_median_ms, click_p99_ms (press to host pointer moved); fill_ms (the X
// server's own drawing of the fill, counted in capture to painted, not a stage of ours). A
// summary line per size is printed too. Needs aidra-host built (AIDRA_HOST_PROGRAM overrides
// its path).
// bench-link: aidra_ui_session aidra_ui_dispatch
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>

#include "SealedPair.hpp"
#include "console/viewer/PinStore.hpp"
#include "console/session/SessionController.hpp"
#include "console/session/SessionControllerFactory.hpp"
#include "core/dispatch/ManualExecutor.hpp"
#include "core/proto/Base64URL.hpp"
#include "core/secrets/InMemorySecretStore.hpp"
#include "core/video/H264Encoder.hpp"
#include "media/h264/AVCodecDecoderBackend.hpp"
#include "media/h264/VideoDecoder.hpp"
#include "media/h264/X264Backend.hpp"
#include "platform/x11/X11DisplayEnumerator.hpp"
#include "platform/x11/X11ScreenCapture.hpp"
#include "support/ChildProcess.hpp"
#include "support/FakeClipboard.hpp"
#include "support/RelayHarness.hpp"
#include "support/RunOnExecutor.hpp"
#include "support/TicketGrant.hpp"
#include "support/Waiter.hpp"
#include "support/XvfbServer.hpp"
#include "ui/dispatch/QtMainExecutor.hpp"
#include "ui/session/RemoteDisplayView.hpp"
#include "x11/X11TestClient.hpp"

namespace aidra {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentile(std::vector<double> v, int p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, v.size() * static_cast<std::size_t>(p) / 100)];
}

std::string hostProgram() {
    const char* path = std::getenv("AIDRA_HOST_PROGRAM");
    return path ? path : AIDRA_HOST_PROGRAM;
}

// Turns the event loop until `done` or the deadline.
bool pumpUntil(const std::function<bool()>& done, Clock::duration within = testing::kWait) {
    const auto deadline = Clock::now() + within;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return true;
}

// The live widget, noting when it painted a picture it had not painted before.
class TimedLiveView final : public ui::RemoteDisplayView {
public:
    using RemoteDisplayView::RemoteDisplayView;
    Clock::time_point paintedAt{};

protected:
    void paintEvent(QPaintEvent* event) override {
        const auto before = conversions();
        RemoteDisplayView::paintEvent(event);
        if (conversions() != before) paintedAt = Clock::now();
    }
};

bool near(const QColor& seen, std::uint32_t rgb) {
    const QColor want(static_cast<QRgb>(rgb));
    return std::abs(seen.red() - want.red()) <= 24 && std::abs(seen.green() - want.green()) <= 24 &&
           std::abs(seen.blue() - want.blue()) <= 24;
}

// The widget shows `rgb` an eighth of the way in from two opposite corners (away from where
// the clicks put the host's pointer).
bool shows(TimedLiveView& view, std::uint32_t rgb) {
    const QRect r = view.imageRect();
    if (r.isEmpty()) return false;
    const QImage shot = view.grab().toImage();
    return near(shot.pixelColor(r.left() + r.width() / 8, r.top() + r.height() / 8), rgb) &&
           near(shot.pixelColor(r.left() + r.width() * 7 / 8, r.top() + r.height() * 7 / 8), rgb);
}

// One request: the whole screen takes the colour at once.
void fillScreen(testing::TestClient& x, int w, int h, std::uint32_t rgb) {
    const std::uint32_t foreground = rgb;
    xcb_change_gc(x.c, x.gc, XCB_GC_FOREGROUND, &foreground);
    const xcb_rectangle_t all{0, 0, static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h)};
    xcb_poly_fill_rectangle(x.c, x.root, x.gc, 1, &all);
    x.sync();
}

void BM_GlassToGlass(benchmark::State& state) {
    const int W = static_cast<int>(state.range(0)), H = static_cast<int>(state.range(1));
    testing::XvfbServer screen({"-screen", "0", std::to_string(W) + "x" + std::to_string(H) + "x24"});
    testing::TestClient draw(screen.display());
    fillScreen(draw, W, H, 0x202020);
    devservice::DevService svc(testing::serviceOptions(false));
    svc.start();

    // The host program, as a person starts it for a code session.
    testing::ChildProcess host({hostProgram(), "--service", svc.baseURL(), "--display", screen.display(), "--code",
                                "--consent=accept"},
                               {"AIDRA_UI_LANGUAGE=fr"}, testing::ChildProcess::Input::piped);
    std::smatch m;
    static const std::regex codeLine("technicien : ([0-9]{6}) \\(valable");
    if (!host.waitForOutput(" (valable ") || !std::regex_search(host.output(), m, codeLine)) {
        state.SkipWithError(("aidra-host gave no code: " + host.output()).c_str());
        return;
    }
    devservice::HostQuery byCode;
    byCode.sessionCode = m[1].str();

    // The console's session and its live widget at the host's size.
    auto main = ui::QtMainExecutor::make();
    auto worker = SerialQueue::make("bench.grant");
    SessionControllerServices services;
    services.main = main;
    services.pasteboard = std::make_shared<testing::FakeClipboard>();
    services.makeTransport = WebSocketTransport::factory();
    auto session = sessionControllerFactory(std::move(services))(
        SessionSetup{.id = "6f1d2c3b-4a5e-4f60-8a7b-9c0d1e2f3a4b",
                     .kind = SessionKind::code(),
                     .title = "Banc d’essai",
                     .organizationName = std::nullopt,
                     .clientName = std::nullopt,
                     .forced = false,
                     .endpoint = ServerEndpoint::parse(svc.baseURL()),
                     .pins = std::make_shared<PinStore>(std::make_shared<InMemorySecretStore>()),
                     .obtainGrant = testing::ticketGrant(svc, worker, byCode)});
    auto controller = std::dynamic_pointer_cast<SessionController>(session);
    session->start();
    if (!pumpUntil([&] { return controller->isLive(); })) {
        state.SkipWithError(("the session did not go live: " + host.output()).c_str());
        return;
    }
    TimedLiveView view(controller);
    view.resize(W, H);
    view.attach(controller->frameSink(), false);
    view.show();
    view.followSession();  // live: the widget takes the pointer
    if (!pumpUntil([&] { return shows(view, 0x202020); })) {
        state.SkipWithError("the live widget never showed the host's screen");
        return;
    }

    // The stages alone.
    auto alone = std::make_shared<ManualExecutor>();
    const auto displays = X11DisplayEnumerator(screen.display()).displays();
    std::optional<CapturedFrame> captured;
    X11ScreenCapture capture(displays.at(0), CaptureOptions{30, W, H, true, 5},
                             X11CaptureSettings{screen.display(), nullptr, true, false}, alone,
                             [&](const CapturedFrame& f) { captured = f; }, nullptr);
    capture.start([](std::exception_ptr) {});
    alone->runUntilIdle();
    std::optional<VideoSample> encoded;
    H264Encoder encoder({static_cast<std::uint32_t>(W), static_cast<std::uint32_t>(H), 4'000'000, 30},
                        [&](const EncodedSample& s) { encoded = s; }, x264BackendFactory());
    auto decoding = std::make_shared<ManualExecutor>();
    auto decoder = VideoDecoder::make(decoding, makeAVCodecDecoderBackend());
    std::optional<DecodedFrame> decoded;
    decoder->onFrame = [&](const DecodedFrame& f, std::chrono::microseconds) { decoded = f; };
    bool configured = false;
    testing::SealedPair pair(svc);
    ui::FrameView paintAlone;
    paintAlone.resize(W, H);
    QImage painted(W, H, QImage::Format_RGB32);

    testing::TestClient hostPointer(screen.display());
    std::vector<double> fillMs, g2g, stages, captureMs, encodeMs, relayMs, decodeMs, paintMs, click;
    const std::uint32_t colours[] = {0xD03030, 0x30B040, 0x3050D0, 0xE0C030};
    std::size_t i = 0;
    for (auto _ : state) {
        const std::uint32_t colour = colours[i % 4];
        const auto t0 = Clock::now();
        fillScreen(draw, W, H, colour);
        fillMs.push_back(ms(Clock::now() - t0));
        if (!pumpUntil([&] { return view.paintedAt > t0 && shows(view, colour); })) {
            const QRect r = view.imageRect();
            const QImage shot = view.grab().toImage();
            const std::string seen = shot.pixelColor(r.left() + r.width() / 8, r.top() + r.height() / 8).name().toStdString() +
                                     " " + shot.pixelColor(r.left() + r.width() * 7 / 8, r.top() + r.height() * 7 / 8).name().toStdString();
            state.SkipWithError(("the live widget never showed the new colour (iteration " + std::to_string(i) + ": " +
                                 seen + ")").c_str());
            break;
        }
        g2g.push_back(ms(view.paintedAt - t0));

        // Each stage alone on the same picture.
        const auto s0 = Clock::now();
        alone->advance(frameInterval(30));
        const auto s1 = Clock::now();
        if (!captured) {
            state.SkipWithError("the capture alone delivered nothing");
            break;
        }
        encoder.encode(*captured);
        const auto s2 = Clock::now();
        if (!encoded) {
            state.SkipWithError("the encoder alone gave nothing");
            break;
        }
        Bytes payload(VideoSample::headerLength + encoded->data.size(), 0);
        std::copy(encoded->data.begin(), encoded->data.end(), payload.begin() + VideoSample::headerLength);
        const auto s3 = Clock::now();
        pair.tunnel->sendSecure(MsgType::video, 0, payload);
        benchmark::DoNotOptimize(testing::receiveOpened(*pair.viewer));
        const auto s4 = Clock::now();
        if (!configured) {
            const MediaConfigPayload config{encoder.codecString().value_or(MediaConfigPayload::defaultCodec), W, H, 1, 0,
                                            Base64URL::encode(encoder.avcc().value_or(Bytes{}))};
            testing::runOn(*decoding, [&] { decoder->configure(config); });
            configured = true;
        }
        const auto s5 = Clock::now();
        decoder->decode(*encoded);
        decoding->runUntilIdle();
        const auto s6 = Clock::now();
        if (!decoded) {
            state.SkipWithError("the decoder alone gave nothing");
            break;
        }
        paintAlone.layer()->show(*decoded, std::chrono::microseconds(0));
        paintAlone.render(&painted);
        const auto s7 = Clock::now();
        captureMs.push_back(ms(s1 - s0));
        encodeMs.push_back(ms(s2 - s1));
        relayMs.push_back(ms(s4 - s3));
        decodeMs.push_back(ms(s6 - s5));
        paintMs.push_back(ms(s7 - s6));
        stages.push_back(ms(s1 - s0) + ms(s2 - s1) + ms(s4 - s3) + ms(s6 - s5) + ms(s7 - s6));
        captured.reset();
        encoded.reset();
        decoded.reset();

        // A click in the live widget; the host's pointer moves where it points.
        const QRect image = view.imageRect();
        const QPoint at(image.left() + image.width() * static_cast<int>(1 + i % 3) / 4,
                        image.top() + image.height() * static_cast<int>(1 + (i / 3) % 3) / 4);
        const int wantX = (at.x() - image.left()) * W / image.width(), wantY = (at.y() - image.top()) * H / image.height();
        const auto c0 = Clock::now();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), view.mapToGlobal(QPointF(at)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), view.mapToGlobal(QPointF(at)), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &release);
        if (!pumpUntil(
                [&] {
                    const auto p = hostPointer.pointer();
                    return std::abs(p.x - wantX) <= 2 && std::abs(p.y - wantY) <= 2;
                })) {
            state.SkipWithError("the host's pointer never moved where the click pointed");
            break;
        }
        click.push_back(ms(Clock::now() - c0));
        ++i;
        pumpUntil([] { return false; }, 80ms);  // the host goes quiet
    }
    capture.stop();
    session->stop();
    pumpUntil([&] { return controller->isEnded(); });
    host.wait();
    if (g2g.empty()) return;

    state.counters["g2g_median_ms"] = percentile(g2g, 50);
    state.counters["g2g_p99_ms"] = percentile(g2g, 99);
    state.counters["stages_median_ms"] = percentile(stages, 50);
    state.counters["stages_p99_ms"] = percentile(stages, 99);
    state.counters["g2g_over_stages"] = percentile(g2g, 50) / percentile(stages, 50);
    state.counters["capture_ms"] = percentile(captureMs, 50);
    state.counters["encode_ms"] = percentile(encodeMs, 50);
    state.counters["relay_ms"] = percentile(relayMs, 50);
    state.counters["decode_ms"] = percentile(decodeMs, 50);
    state.counters["paint_ms"] = percentile(paintMs, 50);
    state.counters["click_median_ms"] = percentile(click, 50);
    state.counters["click_p99_ms"] = percentile(click, 99);
    state.counters["fill_ms"] = percentile(fillMs, 50);
    std::printf(
        "%dx%d: capture->painted median %.1f ms, p99 %.1f ms; stages alone median %.1f ms, p99 %.1f ms "
        "(capture %.1f, encode %.1f, seal+relay+open %.1f, decode %.1f, convert+draw %.1f); ratio %.2f; "
        "click->host pointer median %.1f ms, p99 %.1f ms; the X server's fill itself %.1f ms (inside capture->painted)\n",
        W, H, percentile(g2g, 50), percentile(g2g, 99), percentile(stages, 50), percentile(stages, 99),
        percentile(captureMs, 50), percentile(encodeMs, 50), percentile(relayMs, 50), percentile(decodeMs, 50),
        percentile(paintMs, 50), percentile(g2g, 50) / percentile(stages, 50), percentile(click, 50),
        percentile(click, 99), percentile(fillMs, 50));
}
BENCHMARK(BM_GlassToGlass)
    ->Args({1280, 800})
    ->Args({1920, 1080})
    ->Iterations(120)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace aidra

// The widgets need an application object, on the offscreen platform unless told otherwise.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::signal(SIGPIPE, SIG_IGN);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
