// Sealed 64 KiB frames from a host tunnel to a test viewer through the development
// service's relay, beside the same bytes through a bare Beast WebSocket echo, in one run.
#include <benchmark/benchmark.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <thread>

#include "core/dispatch/SerialQueue.hpp"
#include "core/tunnel/AidraTunnel.hpp"
#include "support/TestViewer.hpp"

using namespace aidra;
using namespace aidra::testing;

namespace {

constexpr std::size_t kPlaintext = 64 * 1024;
constexpr std::size_t kWire = Frame::headerLength + kPlaintext + SessionKeys::overhead;
constexpr int kBatch = 32;  // frames in flight per iteration

void reportRates(benchmark::State& state) {
    const double frames = static_cast<double>(state.iterations()) * kBatch;
    state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["MB/s"] = benchmark::Counter(frames * kWire / 1e6, benchmark::Counter::kIsRate);
}

void BM_RelaySealed64KiB(benchmark::State& state) {
    devservice::DevService svc(serviceOptions(false));
    svc.start();
    std::mutex m;
    std::condition_variable cv;
    std::optional<std::string> sessionID;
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
    auto tunnel = AidraTunnel::make(std::move(c));
    AidraTunnel::Callbacks cb;
    cb.onSession = [&](const SessionPayload& p) {
        std::lock_guard lk(m);
        sessionID = p.sessionID;
        cv.notify_all();
    };
    tunnel->setCallbacks(cb);
    tunnel->connect();
    {
        std::unique_lock lk(m);
        if (!cv.wait_for(lk, std::chrono::seconds(10), [&] { return sessionID.has_value(); })) {
            state.SkipWithError("no session from the relay");
            return;
        }
    }
    TestViewer viewer(svc, WebSocketTransport::factory(), *sessionID);
    tunnel->grantConsent();
    Bytes plaintext(kPlaintext, 0x5A);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) tunnel->sendSecure(MsgType::video, 0, plaintext);
        for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(viewer.next());
    }
    reportRates(state);
    tunnel->stop();
}

// A bare Beast echo: one thread per connection, reading and writing whole messages.
class EchoServer {
public:
    EchoServer() : acceptor_(ioc_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
        thread_ = std::thread([this] {
            boost::system::error_code ec;
            auto socket = acceptor_.accept(ec);
            if (ec) return;
            boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws(std::move(socket));
            ws.read_message_max(8 * 1024 * 1024);
            ws.accept(ec);
            boost::beast::flat_buffer buffer;
            while (!ec) {
                ws.read(buffer, ec);
                if (ec) break;
                ws.binary(true);
                ws.write(buffer.data(), ec);
                buffer.consume(buffer.size());
            }
        });
    }
    ~EchoServer() {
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

void BM_BareBeastEcho64KiB(benchmark::State& state) {
    EchoServer echo;
    auto t = WebSocketTransport::factory()(echo.url());
    t->resume();
    Bytes message = Frame{MsgType::video, 0, Bytes(kPlaintext + SessionKeys::overhead, 0x5A)}.encoded();
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) t->send(message, [](std::exception_ptr) {});
        for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(receiveOne(*t));
    }
    reportRates(state);
    t->cancel(false);
}

}  // namespace

BENCHMARK(BM_RelaySealed64KiB)->UseRealTime()->MinTime(3.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareBeastEcho64KiB)->UseRealTime()->MinTime(3.0)->Unit(benchmark::kMillisecond);
