// The viewer session's inbound frame dispatcher, past the crypto: a session of the kind the
// first byte picks is granted and connected on virtual time; the second byte says whether a
// well-formed peer announcement comes first; then each record becomes one received message:
// raw bytes, a frame sealed with the host's half of the real session keys, a text message,
// or a step of virtual time. The session must end at most once, call its finished sink at
// most once, and never touch a transport it let go.
//
// Record: mode (1) type (1) length (2, big-endian) payload (length, cut at the input's end).
// fuzz-link: aidra_console_viewer
#include <cstdlib>
#include <memory>
#include <string>

#include "console/viewer/ViewerSession.hpp"
#include "core/crypto/SessionKeys.hpp"
#include "core/dispatch/ManualExecutor.hpp"
#include "core/proto/Base64URL.hpp"
#include "core/secrets/InMemorySecretStore.hpp"

using namespace aidra;

namespace {

constexpr const char* kSessionID = "2b0e6a3c-5d1f-4e8a-9c7b-3f2a1d0e9c8b";
constexpr const char* kHostID = "6f1c2a3e-0d4b-4c8a-9e21-5b7f3c9d1a20";

// The relay as the fuzzer plays it: a receive waits for the next record.
class FuzzTransport : public TunnelTransport {
public:
    void resume() override {}
    void send(Bytes, SendCompletion c) override {
        if (ended) std::abort();  // nothing is written after the end
        c(nullptr);
    }
    void receive(ReceiveCompletion c) override { pending = std::move(c); }
    void cancel(bool) override { end(); }
    void close(CloseCode, std::optional<std::string>) override { end(); }
    CloseCode closeCode() const override { return 0; }
    std::optional<std::string> closeReason() const override { return std::nullopt; }

    bool deliver(ReceiveResult r) {
        if (!pending) return false;
        std::exchange(pending, nullptr)(std::move(r));
        return true;
    }

    ReceiveCompletion pending;
    bool ended = false;

private:
    void end() {
        ended = true;
        if (pending) std::exchange(pending, nullptr)(ReceiveResult::failure(std::make_exception_ptr(std::runtime_error("fin"))));
    }
};

const Keypair& hostKeypair() {
    static const Keypair k(Bytes(32, 0x11));
    return k;
}

std::string peerAnnouncement() {
    return std::string(R"({"session_id":")") + kSessionID + R"(","pubkey":")" +
           Base64URL::encode(hostKeypair().publicKeyRaw()) +
           R"(","operator":"Claire","relay_capabilities":["collaboration_v1"],"displays":[{"id":1,"w":10,"h":10,"scale":1,"name":"A"}]})";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    auto ex = std::make_shared<ManualExecutor>();
    auto transport = std::make_shared<FuzzTransport>();
    std::string viewerKey;
    int endings = 0, finished = 0;
    ViewerSession::Services s;
    s.pins = std::make_shared<PinStore>(std::make_shared<InMemorySecretStore>());
    s.obtainGrant = [&viewerKey](std::string key, GrantAnswer answer) {
        viewerKey = key;
        SessionGrant g;
        g.sessionID = kSessionID;
        g.ticket = "0123456789abcdef0123456789abcdef";
        g.agentPublicKey = hostKeypair().publicKeyRaw();
        answer(g);
    };
    s.makeTransport = [transport](const std::string&) { return transport; };
    s.pingClock = std::make_shared<SystemKeepAliveClock>();
    s.statsClock = std::make_shared<SystemKeepAliveClock>();
    s.executor = ex;
    s.callbacks = ex;
    const SessionKind kinds[] = {SessionKind::code(), SessionKind::enrolled(kHostID, data[0] & 4), SessionKind::ceremony()};
    auto session = ViewerSession::make(kinds[data[0] % 3], ServerEndpoint::parse("http://127.0.0.1:8787"), s);
    ViewerHandlers h;
    h.phase = [&](const SessionPhase& p) {
        if (p.isEnded() && ++endings > 1) std::abort();
        if (!p.isEnded() && endings > 0) std::abort();  // nothing comes back from the end
    };
    session->setHandlers(h);
    ViewerMediaSinks m;
    m.finished = [&] { ++finished; };
    m.configure = [&](const MediaConfigPayload&) {
        if (finished) std::abort();
    };
    m.video = [&](VideoSample) {
        if (finished) std::abort();
    };
    session->setMediaSinks(m);
    session->setQuality(QualityMode::automatic);
    session->start();
    ex->runUntilIdle();
    const auto viewerRaw = Base64URL::decode(viewerKey);
    if (!viewerRaw) std::abort();
    const auto hostKeys = SessionKeys::deriveForSession(hostKeypair(), *viewerRaw, kSessionID);

    if (data[1] & 1) {
        const std::string peer = peerAnnouncement();
        transport->deliver(ReceiveResult::success(
            TunnelInbound::binary(Frame::encode(MsgType::peer, 0, ByteView(reinterpret_cast<const std::uint8_t*>(peer.data()), peer.size())))));
        ex->runUntilIdle();
    }
    std::size_t at = 2;
    while (at + 4 <= size) {
        const std::uint8_t mode = data[at];
        const std::uint8_t type = data[at + 1];
        const std::size_t length = std::min<std::size_t>((std::size_t(data[at + 2]) << 8) | data[at + 3], size - at - 4);
        const ByteView payload(data + at + 4, length);
        at += 4 + length;
        bool delivered = true;
        switch (mode % 4) {
            case 0: delivered = transport->deliver(ReceiveResult::success(TunnelInbound::binary(Bytes(payload.begin(), payload.end()))));
                break;
            case 1: {
                const auto t = msgTypeFromRaw(type);
                Bytes frame;
                if (t && isSealed(*t)) frame = hostKeys->sealEncoded(*t, 0, Direction::agentToViewer, payload);
                else if (t) frame = Frame::encode(*t, mode >> 2, payload);
                else frame = Bytes(payload.begin(), payload.end());
                delivered = transport->deliver(ReceiveResult::success(TunnelInbound::binary(std::move(frame))));
                break;
            }
            case 2: delivered = transport->deliver(ReceiveResult::success(TunnelInbound::text())); break;
            case 3: ex->advance(std::chrono::milliseconds(length * 10)); break;
        }
        ex->runUntilIdle();
        if (!delivered) break;
    }
    session->stop();
    ex->runUntilIdle();
    if (endings != 1 || finished != 1) std::abort();
    return 0;
}
