// The host's picture path at 1080p as a session runs it: the runtime with a real X11 capture
// (on its own Xvfb), x264 and the sealing of its tunnel, from the capture tick to the sealed
// video frame. Beside it, in the same run and on the same frames, each stage alone: the
// capture, the BGRA to I420 conversion, x264 on the converted picture and the sealing of a
// sample of the same size. They take turns frame by frame, so a machine busy with other work
// slows all alike.
//
// Counters: pipeline_fps (frames per second of the whole path), stages_fps (what the sum of
// the stages alone allows), pipeline_over_stages; capture_ms, convert_ms, encode_ms, seal_ms
// (each stage alone, per frame); latency_median_ms and latency_p99_ms (capture tick to sealed
// frame, per frame). Wall-clock time: x264 runs threads of its own.
// bench-link: aidra_media
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "BareX264.hpp"
#include "core/clipboard/ClipboardGuard.hpp"
#include "core/crypto/Keypair.hpp"
#include "core/crypto/SessionKeys.hpp"
#include "core/dispatch/ManualExecutor.hpp"
#include "core/host/AgentRuntime.hpp"
#include "core/proto/Frame.hpp"
#include "media/h264/X264Backend.hpp"
#include "platform/x11/X11DisplayEnumerator.hpp"
#include "platform/x11/X11ScreenCapture.hpp"
#include "support/FakeClipboard.hpp"
#include "support/SyntheticScreen.hpp"
#include "support/XvfbServer.hpp"
#include "x11/X11TestClient.hpp"

namespace aidra {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int W = 1920, H = 1080, kScreens = 30;
const H264EncoderSettings kSettings{W, H, 4'000'000, 30};
const std::string kSessionID = "0f8fad5b-d9cb-469f-a165-70867728950e";

testing::XvfbServer& server() {
    static testing::XvfbServer s({"-screen", "0", "1920x1080x24"});
    return s;
}

// Desktop-like pictures that change from frame to frame, as the X server keeps them.
const std::vector<testing::Pixels>& screens() {
    static const std::vector<testing::Pixels> all = [] {
        testing::SyntheticScreen screen(W, H, 64);
        std::vector<testing::Pixels> out;
        for (int i = 0; i < kScreens; ++i) {
            const CapturedFrame f = screen.frame(i, std::chrono::milliseconds(33 * i));
            testing::Pixels p(static_cast<std::size_t>(W) * H);
            std::memcpy(p.data(), f.pixels.get(), p.size() * 4);
            for (auto& v : p) v &= 0xFFFFFF;
            out.push_back(std::move(p));
        }
        return out;
    }();
    return all;
}

// The relay as far as the host's tunnel needs it: the session and peer announcements, and
// every send accepted at once.
class SinkTransport final : public TunnelTransport {
public:
    void resume() override {}
    void send(Bytes data, SendCompletion done) override {
        auto f = Frame::decode(data);
        if (f.msgType == MsgType::video) ++videoFrames;
        done(nullptr);
    }
    void receive(ReceiveCompletion c) override { pending = std::move(c); }
    void cancel(bool) override {}
    void close(CloseCode, std::optional<std::string>) override {}
    CloseCode closeCode() const override { return 0; }
    std::optional<std::string> closeReason() const override { return std::nullopt; }
    void deliver(MsgType type, Bytes payload) {
        if (auto c = std::exchange(pending, nullptr)) c(ReceiveResult::success(TunnelInbound::binary(Frame{type, 0, payload}.encoded())));
    }
    ReceiveCompletion pending;
    std::int64_t videoFrames = 0;
};

class NoPoster final : public InputPoster {
public:
    bool canCreate(const InputEvent&) override { return true; }
    void post(const InputEvent&) override {}
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BM_HostPipeline1080p_BesideItsStages(benchmark::State& state) {
    auto ex = std::make_shared<ManualExecutor>();
    testing::TestClient draw(server().display());
    const auto displays = X11DisplayEnumerator(server().display()).displays();
    const X11CaptureSettings x11{server().display(), nullptr, true};

    auto sink = std::make_shared<SinkTransport>();
    AgentRuntime::Configuration c;
    c.url = "ws://relay.bench/ws/agent";
    c.displays = {displays.at(0)};
    c.maxWidth = W;
    c.maxFPS = 30;
    c.maxBitrate = kSettings.maxBitrate;
    c.reconnection = AgentRuntime::Reconnection::never();
    c.makeTransport = [sink](const std::string&) { return sink; };
    c.makeEncoder = AgentRuntime::encoderFactory(x264BackendFactory());
    c.makeInjector = [](const PointerGeometry& g) {
        return std::make_shared<InputInjector>(g, std::make_shared<NoPoster>(), [] { return true; }, [] { return false; });
    };
    c.clipboard = std::make_shared<ClipboardGuard>(std::make_shared<testing::FakeClipboard>());
    c.makeCapture = X11ScreenCapture::factory(x11, [ex] { return ex; });
    c.executors = {ex, ex, ex, ex, ex};
    auto runtime = AgentRuntime::make(std::move(c));
    std::uint64_t question = 0;
    runtime->setOnConsentRequested([&question](const AgentRuntime::ConsentQuestion& q) { question = q.id; });
    runtime->start();
    ex->runUntilIdle();
    sink->deliver(MsgType::session, ProtoJSON::encode(SessionPayload{kSessionID, "123456", 600}));
    ex->runUntilIdle();
    Keypair viewer;
    PeerPayload peer;
    peer.sessionID = kSessionID;
    peer.pubkey = viewer.publicKeyBase64URL();
    peer.operatorName = "Banc d’essai";
    sink->deliver(MsgType::peer, ProtoJSON::encode(peer));
    ex->runUntilIdle();
    runtime->grantConsent(question);
    ex->runUntilIdle();

    // The stages alone: another capture of the same display, the bare conversion and x264,
    // and a sealing of as many bytes as the pipeline's last sample.
    auto alone = std::make_shared<ManualExecutor>();
    std::optional<CapturedFrame> captured;
    X11ScreenCapture capture(displays.at(0), CaptureOptions{30, W, H, true, 5}, x11, alone,
                             [&](const CapturedFrame& f) { captured = f; }, nullptr);
    capture.start([](std::exception_ptr) {});
    alone->runUntilIdle();
    BareX264 bare(kSettings);
    Keypair host;
    auto keys = SessionKeys::deriveForSession(host, viewer.publicKeyRaw(), kSessionID);
    Bytes sample(60'000, 0x41);

    Clock::duration pipeline{}, captureTime{}, convertTime{}, encodeTime{}, sealTime{};
    std::vector<double> latencies;
    std::size_t i = 0;
    for (auto _ : state) {
        draw.put(0, 0, W, H, screens()[i % kScreens]);
        const bool pipelineFirst = i % 2 == 0;
        auto runPipeline = [&] {
            const auto sent = sink->videoFrames;
            const auto t0 = Clock::now();
            ex->advance(frameInterval(30));  // one capture tick: read, encode, seal
            const auto t1 = Clock::now();
            if (sink->videoFrames == sent) state.SkipWithError("a tick sent no video frame");
            pipeline += t1 - t0;
            latencies.push_back(ms(t1 - t0));
        };
        auto runStages = [&] {
            const auto t0 = Clock::now();
            alone->advance(frameInterval(30));
            const auto t1 = Clock::now();
            if (!captured) {
                state.SkipWithError("the capture alone delivered nothing");
                return;
            }
            bare.convert(*captured);
            const auto t2 = Clock::now();
            sample.resize(std::max<std::size_t>(bare.encode(), 1));
            const auto t3 = Clock::now();
            benchmark::DoNotOptimize(keys->sealFrame(MsgType::video, 0, Direction::agentToViewer, sample));
            const auto t4 = Clock::now();
            captureTime += t1 - t0;
            convertTime += t2 - t1;
            encodeTime += t3 - t2;
            sealTime += t4 - t3;
        };
        if (pipelineFirst) {
            runPipeline();
            runStages();
        } else {
            runStages();
            runPipeline();
        }
        captured.reset();
        ++i;
    }
    capture.stop();
    const double n = static_cast<double>(state.iterations());
    std::sort(latencies.begin(), latencies.end());
    const double stagesMs = (ms(captureTime) + ms(convertTime) + ms(encodeTime) + ms(sealTime)) / n;
    const double pipelineMs = ms(pipeline) / n;
    state.counters["pipeline_fps"] = 1000 / pipelineMs;
    state.counters["stages_fps"] = 1000 / stagesMs;
    state.counters["pipeline_over_stages"] = stagesMs / pipelineMs;
    state.counters["capture_ms"] = ms(captureTime) / n;
    state.counters["convert_ms"] = ms(convertTime) / n;
    state.counters["encode_ms"] = ms(encodeTime) / n;
    state.counters["seal_ms"] = ms(sealTime) / n;
    state.counters["latency_median_ms"] = latencies[latencies.size() / 2];
    state.counters["latency_p99_ms"] = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    runtime->stop();
    ex->runUntilIdle();
}
BENCHMARK(BM_HostPipeline1080p_BesideItsStages)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);

}  // namespace
}  // namespace aidra
