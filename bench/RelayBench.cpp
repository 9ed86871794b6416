// The frame path through the development service's relay, in one run beside its yardstick:
// - an echo tuned like our transport (same frame stream set-up), driven by our transport;
// - raw transports through the relay (host to viewer, frames already encoded);
// - sealed 64 KiB frames from a host tunnel to a test viewer that opens them;
// - a small sealed frame's round trip: host tunnel -> relay -> viewer -> relay -> host tunnel.
#include <benchmark/benchmark.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <thread>

#include "core/dispatch/SerialQueue.hpp"
#include "core/proto/BE.hpp"
#include "core/transport/FrameStream.hpp"
#include "core/tunnel/AidraTunnel.hpp"
#include "support/TestViewer.hpp"
#include "support/Waiter.hpp"

using namespace aidra;
using namespace aidra::testing;

namespace {

constexpr std::size_t kPlaintext = 64 * 1024;
constexpr std::size_t kWire = Frame::headerLength + kPlaintext + SessionKeys::overhead;
constexpr std::size_t kSmallPlaintext = 100;
constexpr int kBatch = 32;  // frames in flight per iteration

void reportRates(benchmark::State& state, std::size_t wireBytes, int framesPerIteration) {
    const double frames = static_cast<double>(state.iterations()) * framesPerIteration;
    state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["MB/s"] = benchmark::Counter(frames * static_cast<double>(wireBytes) / 1e6, benchmark::Counter::kIsRate);
}

Bytes encodedFrame(std::size_t plaintext) {
    return Frame{MsgType::video, 0, Bytes(plaintext + SessionKeys::overhead, 0x5A)}.encoded();
}

// A host tunnel paired with a test viewer through the relay; sending starts only once the
// tunnel has derived its keys (the relay announces the peer to both ends independently).
class SealedPair {
public:
    explicit SealedPair(devservice::DevService& svc) {
        AidraTunnel::Configuration c;
        c.url = svc.agentURL();
        c.makeHello = [] {
            Keypair k;
            HelloPayload h;
            h.agentVersion = "0.1.0";
            h.pubkey = k.publicKeyBase64URL();
            return AidraTunnel::HelloPair{h, k};
        };
        c.makeTransport = WebSocketTransport::factory();
        c.executor = SerialQueue::make(tunnelQueueLabel("keepalive"));
        c.callbackExecutor = SerialQueue::make(tunnelQueueLabel("cb"));
        tunnel = AidraTunnel::make(std::move(c));
        AidraTunnel::Callbacks cb;
        // The callbacks hold the shared state, never this object: one may still run after it is gone.
        cb.onSession = [s = seen_](const SessionPayload& p) { s->waiter.update([&] { s->sessionID = p.sessionID; }); };
        cb.onPeer = [s = seen_](const PeerPayload&, const std::string&) { s->waiter.update([&] { s->paired = true; }); };
        cb.onSecureFrame = [s = seen_](MsgType, std::uint8_t, ByteView) { s->waiter.update([&] { ++s->received; }); };
        tunnel->setCallbacks(cb);
        tunnel->connect();
        if (!seen_->waiter.until([&] { return seen_->sessionID.has_value(); })) throw std::runtime_error("no session from the relay");
        viewer.emplace(svc, WebSocketTransport::factory(), *seen_->sessionID);
        if (!seen_->waiter.until([&] { return seen_->paired; })) throw std::runtime_error("the tunnel never heard of its viewer");
        tunnel->grantConsent();
    }
    ~SealedPair() {
        tunnel->setCallbacks({});
        tunnel->stop();
    }

    // Waits until `expected` sealed frames have reached the tunnel.
    bool waitForReceived(long expected) {
        return seen_->waiter.until([&] { return seen_->received >= expected; });
    }

    std::shared_ptr<AidraTunnel> tunnel;
    std::optional<TestViewer> viewer;

private:
    struct Seen {
        Waiter waiter;
        std::optional<std::string> sessionID;
        bool paired = false;
        long received = 0;
    };
    std::shared_ptr<Seen> seen_ = std::make_shared<Seen>();
};

// The viewer's side of the frame path: the sealed frame opened straight from the received
// message (the test viewer's next() decodes a copy of it first).
Bytes receiveOpened(TestViewer& viewer) {
    auto r = receiveOne(*viewer.transport);
    if (!r.ok()) std::rethrow_exception(r.error);
    const ByteView m = r.message->data;
    const auto type = m.size() >= Frame::headerLength ? msgTypeFromRaw(m[0]) : std::nullopt;
    if (!type || !isSealed(*type) || BE::readU32(r.message->data, 4) != m.size() - Frame::headerLength)
        throw std::runtime_error("not a sealed frame");
    const auto header = Frame::header(*type, m[1], m.size() - Frame::headerLength);
    return viewer.session->open(Direction::agentToViewer, header, m.subspan(Frame::headerLength));
}

void BM_RelaySealed64KiB(benchmark::State& state) {
    devservice::DevService svc(serviceOptions(false));
    svc.start();
    SealedPair pair(svc);
    Bytes plaintext(kPlaintext, 0x5A);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) pair.tunnel->sendSecure(MsgType::video, 0, plaintext);
        for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(receiveOpened(*pair.viewer));
    }
    reportRates(state, kWire, kBatch);
}

// One small sealed frame at a time, there and back: the latency of pointer and key events.
void BM_RelaySealedRoundTripSmall(benchmark::State& state) {
    devservice::DevService svc(serviceOptions(false));
    svc.start();
    SealedPair pair(svc);
    Bytes plaintext(kSmallPlaintext, 0x21);
    auto& viewer = *pair.viewer;
    long expected = 0;
    for (auto _ : state) {
        pair.tunnel->sendSecure(MsgType::stats, 0, plaintext);
        auto f = viewer.next();
        viewer.transport->send(viewer.session->sealFrame(MsgType::stats, 0, Direction::viewerToAgent, f.payload).encoded(),
                               [](std::exception_ptr) {});
        ++expected;
        if (!pair.waitForReceived(expected)) {
            state.SkipWithError("no answer from the viewer");
            break;
        }
    }
    // Two frames per round trip, one each way.
    reportRates(state, Frame::headerLength + kSmallPlaintext + SessionKeys::overhead, 2);
    state.counters["round trips/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The bytes of a sealed 64 KiB frame between two raw transports joined by the relay.
void BM_RelayRawTransports64KiB(benchmark::State& state) {
    devservice::DevService svc(serviceOptions(false));
    svc.start();
    auto p = pairThroughRelay(svc, WebSocketTransport::factory());
    Bytes message = encodedFrame(kPlaintext);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) p.host->send(message, [](std::exception_ptr) {});
        for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(receiveOne(*p.viewer));
    }
    reportRates(state, kWire, kBatch);
    p.host->cancel(false);
    p.viewer->cancel(false);
}

// A Beast echo set up like our frame streams: one thread, whole messages read and written back.
class TunedEcho {
public:
    TunedEcho() : acceptor_(ioc_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
        thread_ = std::thread([this] {
            boost::system::error_code ec;
            auto socket = acceptor_.accept(ec);
            if (ec) return;
            socket.set_option(boost::asio::ip::tcp::no_delay(true));
            boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws(std::move(socket));
            frameStream::configure(ws, 8 * 1024 * 1024);
            ws.accept(ec);
            boost::beast::flat_buffer buffer;
            while (!ec) {
                ws.read(buffer, ec);
                if (ec) break;
                ws.write(buffer.data(), ec);
                buffer.consume(buffer.size());
            }
        });
    }
    ~TunedEcho() {
        boost::system::error_code ignored;
        acceptor_.close(ignored);
        thread_.join();
    }
    std::string url() const { return "ws://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + "/echo"; }

private:
    boost::asio::io_context ioc_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::thread thread_;
};

void BM_TunedEcho64KiB(benchmark::State& state) {
    TunedEcho echo;
    auto t = WebSocketTransport::factory()(echo.url());
    t->resume();
    Bytes message = encodedFrame(kPlaintext);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) t->send(message, [](std::exception_ptr) {});
        for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(receiveOne(*t));
    }
    reportRates(state, kWire, kBatch);
    t->cancel(false);
}

}  // namespace

BENCHMARK(BM_TunedEcho64KiB)->UseRealTime()->MinTime(3.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RelayRawTransports64KiB)->UseRealTime()->MinTime(3.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RelaySealed64KiB)->UseRealTime()->MinTime(3.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RelaySealedRoundTripSmall)->UseRealTime()->MinTime(3.0)->Unit(benchmark::kMicrosecond);
