// Pointer events per second from a live viewer session through the development service's
// relay to the core's host tunnel, beside the same sealed pointer frames written straight
// into a WebSocket transport by a bare console (keys, sealing and sends only), in one run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>

#include "console/viewer/ViewerSession.hpp"
#include "core/dispatch/SerialQueue.hpp"
#include "core/tunnel/AidraTunnel.hpp"
#include "support/LoopbackHostTunnel.hpp"
#include "support/TestViewer.hpp"
#include "support/Waiter.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"  // designated ticket requests

using namespace aidra;
using namespace aidra::testing;

namespace {

// Each timed iteration sends this many pointer events and then waits until the host's running
// count reaches the total sent so far, so the reported rate is kBatch times the iterations over
// real time.
constexpr int kBatch = 256;  // events in flight per iteration

// The host side: the core's tunnel, counting the pointer frames it opened.
class CountingHost {
public:
    // The callbacks capture this and write the public fields only through set(), under m_.
    // Predicates passed to waitFor read them under the same lock, so the benchmark thread sees
    // consistent values.
    explicit CountingHost(devservice::DevService& svc) {
        tunnel = AidraTunnel::make(loopbackHostTunnel(svc.agentURL()));
        AidraTunnel::Callbacks cb;
        cb.onSession = [this](const SessionPayload& p) { set([&] { sessionID = p.sessionID; }); };
        // Consent is granted as soon as the relay announces a viewer, so neither benchmark grants
        // it itself.
        cb.onPeer = [this](const PeerPayload&, const std::string&) {
            tunnel->grantConsent();
            set([&] { paired = true; });
        };
        // Only pointer frames are counted; other sealed frames reaching the tunnel leave the count
        // untouched, so it can be compared with the number of events sent.
        cb.onSecureFrame = [this](MsgType t, std::uint8_t, ByteView) {
            if (t == MsgType::pointer) set([&] { ++pointers; });
        };
        tunnel->setCallbacks(cb);
        tunnel->connect();
    }
    ~CountingHost() { tunnel->stop(); }

    template <class P>
    bool waitFor(P&& pred) {
        std::unique_lock lk(m_);
        // Returns false if pred is still false after kWait, which callers turn into a skipped
        // benchmark.
        return cv_.wait_for(lk, kWait, pred);
    }
    bool waitForPointers(std::int64_t n) {
        return waitFor([&] { return pointers >= n; });
    }
    // The benchmark sends this only after the viewer reports awaiting consent, and then waits for
    // the viewer session to report live before timing starts.
    void showScreen() {
        MediaConfigPayload config;
        config.codec = MediaConfigPayload::defaultCodec;
        config.width = 1280;
        config.height = 800;
        config.avcc = "AQ";
        tunnel->sendJSON(MsgType::mediaConfig, config);
    }

    std::shared_ptr<AidraTunnel> tunnel;
    std::optional<std::string> sessionID;
    bool paired = false;
    std::int64_t pointers = 0;

private:
    template <class F>
    void set(F&& f) {
        std::lock_guard lk(m_);
        f();
        cv_.notify_all();
    }
    std::mutex m_;
    std::condition_variable cv_;
};

// For i in 0..255 the products stay below 65536 (255 × 97 = 24735), so each event in a batch has
// its own position and the same batch repeats every iteration.
PointerEvent pointerAt(int i) {
    PointerEvent p;
    p.x = static_cast<std::uint16_t>(i * 97);
    p.y = static_cast<std::uint16_t>(i * 31);
    return p;
}

void reportRate(benchmark::State& state) {
    state.counters["events/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBatch, benchmark::Counter::kIsRate);
}

// Set-up order: start the service, connect the host, wait for its session ID, start the viewer
// session, wait for awaiting consent, show the screen, then wait for live. Only the pointer loop
// is timed.
void BM_PointerThroughViewerSession(benchmark::State& state) {
    devservice::DevService svc(serviceOptions(false));
    svc.start();
    CountingHost host(svc);
    if (!host.waitFor([&] { return host.sessionID.has_value(); })) return state.SkipWithError("no session");

    std::mutex m;
    std::condition_variable cv;
    bool live = false, awaiting = false;
    ViewerSession::Services s;
    // The grant is answered straight from the service's ticket store for the host's session and
    // the viewer's key.
    s.obtainGrant = [&svc, id = *host.sessionID](std::string key, GrantAnswer answer) {
        const auto t = svc.tickets().issue({.sessionID = id}, {.viewerPubkey = key, .operatorName = "Banc"});
        SessionGrant g;
        g.sessionID = t->sessionID;
        g.ticket = t->ticket;
        g.agentPublicKey = *Base64URL::decode(t->hostPubkey);
        answer(g);
    };
    s.makeTransport = WebSocketTransport::factory();
    s.pingClock = std::make_shared<SystemKeepAliveClock>();
    s.statsClock = std::make_shared<SystemKeepAliveClock>();
    s.executor = SerialQueue::make(ViewerSession::queueLabel());
    s.callbacks = SerialQueue::make("bench.viewer.cb");
    auto session = ViewerSession::make(SessionKind::code(), ServerEndpoint::parse(svc.baseURL()), s);
    ViewerHandlers h;
    // Both flags only ever turn on, so a phase that passes before the waiter checks is still seen.
    h.phase = [&](const SessionPhase& p) {
        std::lock_guard lk(m);
        awaiting = awaiting || p.kind() == SessionPhase::Case::awaitingConsent;
        live = live || p.isLive();
        cv.notify_all();
    };
    session->setHandlers(h);
    session->start();
    {
        std::unique_lock lk(m);
        if (!cv.wait_for(lk, kWait, [&] { return awaiting; })) return state.SkipWithError("no peer");
    }
    host.showScreen();
    {
        std::unique_lock lk(m);
        if (!cv.wait_for(lk, kWait, [&] { return live; })) return state.SkipWithError("not live");
    }
    std::int64_t sent = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) session->sendPointer(pointerAt(i));
        sent += kBatch;
        // The count is cumulative, so one lost event makes this and every later wait fail; the run
        // stops at the first timeout.
        if (!host.waitForPointers(sent)) return state.SkipWithError("pointer events lost");
    }
    reportRate(state);
    session->stop();
}

// The same host and counting, but a TestViewer seals each pointer event and hands it to its
// transport directly, with no viewer session in between.
void BM_PointerStraightThroughTransport(benchmark::State& state) {
    devservice::DevService svc(serviceOptions(false));
    svc.start();
    CountingHost host(svc);
    if (!host.waitFor([&] { return host.sessionID.has_value(); })) return state.SkipWithError("no session");
    TestViewer viewer(svc, WebSocketTransport::factory(), *host.sessionID);
    if (!host.waitFor([&] { return host.paired; })) return state.SkipWithError("not paired");
    std::int64_t sent = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            viewer.transport->send(
                viewer.session->sealEncoded(MsgType::pointer, 0, Direction::viewerToAgent, pointerAt(i).encoded()),
                [](std::exception_ptr) {});
        sent += kBatch;
        if (!host.waitForPointers(sent)) return state.SkipWithError("pointer events lost");
    }
    reportRate(state);
    viewer.transport->close(1000, std::nullopt);
}

}  // namespace

// A fixed 400 iterations measured in real time, since the work runs on the service's, tunnel's and
// session's own threads.
BENCHMARK(BM_PointerThroughViewerSession)->UseRealTime()->Iterations(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointerStraightThroughTransport)->UseRealTime()->Iterations(400)->Unit(benchmark::kMillisecond);
