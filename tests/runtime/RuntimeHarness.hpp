/*
 * RuntimeHost owns every fake that AgentRuntime::make receives through configuration(), so a test
 * can both drive the runtime and inspect what it did. Transports record the frames the host sends,
 * the capture factories record each capture made, and events and consent questions land in
 * vectors. Call enrol or unenrolledIdentity before build, because configuration copies the
 * identity pointer at that moment. Once announcePeer has derived the console's SessionKeys for a
 * connection, sendSealed and received seal and open frames with them. RuntimeHarness only joins
 * the host to a gtest fixture, so a test can also build several separate hosts in a loop.
 */
#pragma once
// The host session runtime on virtual time: the test plays the relay and the console over
// fake connections, captures and an encoding library that it drives, a recording input
// poster and a clipboard in memory. Everything runs on one manual executor, on the test's
// thread, so each step is run to its end with settle().
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "core/clipboard/ClipboardGuard.hpp"
#include "core/crypto/Keypair.hpp"
#include "core/crypto/SessionKeys.hpp"
#include "core/dispatch/ManualExecutor.hpp"
#include "core/host/AgentRuntime.hpp"
#include "core/identity/HostIdentity.hpp"
#include "core/proto/Base64URL.hpp"
#include "core/proto/Frame.hpp"
#include "core/secrets/InMemorySecretStore.hpp"
#include "support/FakeClipboard.hpp"
#include "support/FakeH264EncoderBackend.hpp"
#include "support/FakeMediaCapture.hpp"
#include "support/FakeTransport.hpp"
#include "support/RecordingInputPoster.hpp"

namespace aidra::testing {

// The size is given twice and the last number is 1.0. The second field is 100 + id, so each
// display built here gets its own value there.
inline DisplayInfo display(std::int64_t id, std::int64_t w, std::int64_t h, std::int64_t x, std::int64_t y,
                           std::string name) {
    return DisplayInfo{id, static_cast<std::uint32_t>(100 + id), w, h, w, h, x, y, 1.0, std::move(name)};
}

// Two displays side by side, of different heights: all screens can be shared.
inline std::vector<DisplayInfo> twoDisplays() {
    return {display(0, 1440, 900, 0, 0, "Écran externe 1"), display(1, 1920, 1080, 1440, 0, "Écran externe 2")};
}

// SessionEvent is read as a std::variant: this gives null when the event holds another
// alternative, so callers can filter by type.
template <class E>
const E* eventAs(const SessionEvent& e) {
    return std::get_if<E>(&e);
}

class RuntimeHost {
public:
    virtual ~RuntimeHost() = default;

    // The same executor fills all five executor slots of the configuration. So settle() runs every
    // queued task of the runtime, and ex->advance moves the virtual clock its timers read.
    std::shared_ptr<ManualExecutor> ex = std::make_shared<ManualExecutor>();
    // Guards transports: makeTransport appends under update, and transport(i) waits on it until
    // connection i exists.
    std::shared_ptr<Waiter> transportsChanged = std::make_shared<Waiter>();
    std::vector<std::shared_ptr<FakeTransport>> transports;
    // Shared by every encoder made. A test sets format or outputBytes before sharing, and reads
    // configured and keyframeAsked afterwards.
    std::shared_ptr<FakeEncoderScript> script = std::make_shared<FakeEncoderScript>();
    // Appended before refuseEncoder is checked, so a refused attempt is still recorded.
    std::vector<H264EncoderSettings> encodersMade;
    bool refuseEncoder = false;
    FakeCaptureFactory captures;
    // Kept apart from captures, so captures[i] counts only single-display captures and mosaics[i]
    // only all-screens ones.
    FakeCaptureFactory mosaics;
    std::shared_ptr<RecordingInputPoster> poster = std::make_shared<RecordingInputPoster>();
    std::vector<PointerGeometry> injectorsMade;
    // Read through a lambda each time the injector asks, so a change made after the injector
    // exists still takes effect.
    bool accessibility = true;
    std::shared_ptr<FakeClipboard> board = std::make_shared<FakeClipboard>();
    std::shared_ptr<InMemorySecretStore> store = std::make_shared<InMemorySecretStore>();
    std::shared_ptr<HostIdentity> identity;
    std::shared_ptr<AgentRuntime> runtime;
    std::vector<std::string> asked;  // fingerprints of the consent questions
    std::vector<AgentRuntime::ConsentQuestion> questions;
    Keypair viewerKeys;
    std::string sessionID = "0f8fad5b-d9cb-469f-a165-70867728950e";
    std::vector<std::shared_ptr<SessionKeys>> keys;  // the console's, per connection
    // Counts every frame sent on that connection, not only sealed ones, because received()
    // compares it with indexes into all sent frames.
    std::vector<std::size_t> opened;                 // host frames already opened, per connection

    static constexpr const char* hostID = "6b1c1b3e-2d4f-4a8e-9c1d-3f2e1a0b9c8d";

    // Writes the enrolment into store through a fresh HostIdentity. It must come before
    // configuration(), which copies identity.
    void enrol(bool forceAllowed, std::optional<std::string> tenant = "Boulangerie Favre") {
        identity = std::make_shared<HostIdentity>(store);
        identity->enrol(hostID, "5c3d2e1f-0a9b-4c8d-8e7f-6a5b4c3d2e1f", tenant, "Poste d’accueil", forceAllowed);
    }
    void unenrolledIdentity() { identity = std::make_shared<HostIdentity>(store); }

    AgentRuntime::Configuration configuration(std::vector<DisplayInfo> displays = twoDisplays()) {
        AgentRuntime::Configuration c;
        c.url = "ws://relay.test/ws/agent";
        c.displays = std::move(displays);
        c.maxWidth = 1920;
        c.maxFPS = 30;
        c.maxBitrate = 2'000'000;
        c.identity = identity;
        c.reconnection = AgentRuntime::Reconnection::never();
        // Appends under eventsLock_, the lock that events() and takeEvents() take to copy or empty
        // the list.
        c.present = [this](const SessionEvent& e) {
            std::lock_guard lk(eventsLock_);
            events_.push_back(e);
        };
        // Each connection the runtime opens gets a new FakeTransport, appended under
        // transportsChanged so a waiting transport(i) can see it.
        c.makeTransport = [this](const std::string&) {
            auto t = std::make_shared<FakeTransport>(transportsChanged);
            transportsChanged->update([&] { transports.push_back(t); });
            return t;
        };
        c.makeEncoder = [this](const H264Encoder::Settings& s, H264Encoder::SampleHandler onSample) {
            encodersMade.push_back(s);
            // The thrown error reaches the runtime when it makes an encoder; the media-failure
            // test expects this to end the session with Kind::encoder.
            if (refuseEncoder) throw EncoderError::sessionCreation(-12);
            return std::make_shared<H264Encoder>(s, std::move(onSample), fakeEncoderFactory(script));
        };
        c.makeInjector = [this](const PointerGeometry& g) {
            injectorsMade.push_back(g);
            return std::make_shared<InputInjector>(g, poster, [this] { return accessibility; }, [] { return false; });
        };
        c.clipboard = std::make_shared<ClipboardGuard>(board);
        c.makeCapture = captures.factory();
        // The display list is ignored: the layout's own display info and size go to the mosaics
        // factory, with the same trailing true and 5 as a single capture's options.
        c.makeMosaic = [this](const MosaicLayout& layout, const std::vector<DisplayInfo>&, std::int64_t fps,
                              MediaCapture::SampleHandler s, MediaCapture::FailureHandler f) {
            return mosaics.factory()(layout.displayInfo(), CaptureOptions{fps, layout.width, layout.height, true, 5},
                                     std::move(s), std::move(f));
        };
        c.executors = {ex, ex, ex, ex, ex};
        return c;
    }

    // The consent callback is set right after make and before any start, so every question reaches
    // noteQuestion.
    void build(AgentRuntime::Configuration c) {
        runtime = AgentRuntime::make(std::move(c));
        runtime->setOnConsentRequested([this](const AgentRuntime::ConsentQuestion& q) { noteQuestion(q); });
    }
    void build() { build(configuration()); }
    void noteQuestion(const AgentRuntime::ConsentQuestion& q) {
        asked.push_back(q.words);
        questions.push_back(q);
    }
    // The id of the consent question asked last.
    std::uint64_t question() {
        EXPECT_FALSE(questions.empty()) << "no consent question was asked";
        return questions.empty() ? 0 : questions.back().id;
    }

    void settle() { ex->runUntilIdle(); }

    // Started, with the relay's session announcement on the first connection.
    void startAndAnnounce(const std::string& code = "042137") {
        runtime->start();
        settle();
        announceSession(0, code);
    }

    // Records a failure if connection i never appears; at() then throws. The lock is the one under
    // which makeTransport appends.
    FakeTransport& transport(std::size_t i) {
        EXPECT_TRUE(transportsChanged->until([&] { return transports.size() > i; }));
        std::lock_guard lk(transportsChanged->mutex());
        return *transports.at(i);
    }
    // Takes the first frame the host sent on connection i and expects the hello; announcePeer
    // reads the host's public key from it.
    HelloPayload hello(std::size_t i) {
        auto f = Frame::decode(transport(i).sentFrames(1).front());
        EXPECT_EQ(f.msgType, MsgType::hello);
        return ProtoJSON::decode<HelloPayload>(f.payload);
    }
    // Settling before delivery finishes pending work; settling after lets the runtime fully handle
    // the frame.
    void deliver(std::size_t i, MsgType type, Bytes payload) {
        settle();
        transport(i).deliverFrame(type, 0, std::move(payload));
        settle();
    }
    void announceSession(std::size_t i, const std::string& code = "042137") {
        deliver(i, MsgType::session, ProtoJSON::encode(SessionPayload{sessionID, code, 600}));
    }
    struct Peer {
        std::string operatorName = "Claire Technicienne";
        std::optional<bool> forced = std::nullopt;
        std::optional<std::string> reason = std::nullopt;
        bool collaboration = true;
        std::optional<ProviderBrand> provider = std::nullopt;
    };
    // Keys are derived from viewerKeys, the host's hello key and sessionID before the peer frame
    // goes out, so received(i) can open the host's replies. resize keeps entries for lower
    // connections.
    void announcePeer(std::size_t i, Peer p) {
        PeerPayload payload;
        payload.sessionID = sessionID;
        payload.pubkey = viewerKeys.publicKeyBase64URL();
        payload.operatorName = p.operatorName;
        // With collaboration set, the relay offers collaboration_v1; the statistics test expects
        // collaborationV1 to be true.
        if (p.collaboration) payload.relayCapabilities = std::vector<std::string>{"collaboration_v1"};
        payload.forced = p.forced;
        payload.reason = p.reason;
        payload.provider = p.provider;
        auto hostKey = Base64URL::decode(hello(i).pubkey);
        keys.resize(i + 1);
        opened.resize(i + 1);
        keys[i] = SessionKeys::deriveForSession(viewerKeys, *hostKey, sessionID);
        deliver(i, MsgType::peer, ProtoJSON::encode(payload));
    }
    void announcePeer(std::size_t i = 0) { announcePeer(i, Peer{}); }

    // The console sends one sealed frame on connection i.
    void sendSealed(MsgType type, ByteView plaintext, std::size_t i = 0) {
        settle();
        // keys.at(i) throws unless announcePeer was called for connection i.
        transport(i).deliver(TunnelInbound::binary(keys.at(i)->sealFrame(type, 0, Direction::viewerToAgent, plaintext).encoded()));
        settle();
    }
    // The sealed frames the host sent on connection i since the last call, opened; its
    // once-a-second statistics only when asked for.
    std::vector<Frame> received(std::size_t i = 0, bool withStats = false) {
        settle();
        std::vector<Frame> out;
        auto sent = transport(i).sentFrames(0);
        for (std::size_t n = 0; n < sent.size(); ++n) {
            auto f = Frame::decode(sent[n]);
            // Unsealed frames such as the hello are skipped.
            if (!isSealed(f.msgType)) continue;
            // Only frames past opened[i] are opened. With 5 sent and opened[i] at 3, frames 3 and
            // 4 are opened and opened[i] becomes 5.
            if (n < opened.at(i)) continue;
            f.payload = keys.at(i)->openFrame(f, Direction::agentToViewer);
            // Statistics are opened but dropped unless asked for. They still count as opened, so a
            // later call with withStats does not return them.
            if (withStats || f.msgType != MsgType::stats) out.push_back(std::move(f));
        }
        opened.at(i) = sent.size();
        return out;
    }
    std::vector<MsgType> receivedTypes(std::size_t i = 0) {
        std::vector<MsgType> out;
        for (const auto& f : received(i)) out.push_back(f.msgType);
        return out;
    }

    // A black frame of w × h at `seconds` on the capture's clock.
    static CapturedFrame frameAt(double seconds, std::int32_t w, std::int32_t h) {
        auto pixels = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(w) * h * 4);
        CapturedFrame f{std::shared_ptr<const std::uint8_t>(pixels, pixels->data()), w, h, w * 4, std::nullopt,
                        std::nullopt};
        f.pts = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
        return f;
    }

    // Consent asked and given on connection 0: capture 0 runs.
    void share() {
        startAndAnnounce();
        announcePeer(0);
        runtime->grantConsent(question());
        settle();
    }

    std::vector<SessionEvent> events() {
        std::lock_guard lk(eventsLock_);
        return events_;
    }
    // Empties the list, so the next call returns only events raised since then.
    std::vector<SessionEvent> takeEvents() {
        std::lock_guard lk(eventsLock_);
        return std::exchange(events_, {});
    }
    std::vector<std::string> eventNames() {
        std::vector<std::string> out;
        for (const auto& e : events()) out.emplace_back(caseName(e));
        return out;
    }
    template <class E>
    std::vector<E> eventsOf() {
        std::vector<E> out;
        for (const auto& e : events())
            if (auto* x = eventAs<E>(e)) out.push_back(*x);
        return out;
    }

private:
    std::mutex eventsLock_;
    std::vector<SessionEvent> events_;
};

// The gtest fixture over RuntimeHost, for tests that need a single host.
class RuntimeHarness : public ::testing::Test, public RuntimeHost {};

}  // namespace aidra::testing
