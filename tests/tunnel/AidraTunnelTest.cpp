/*
 * Drives the host tunnel against the fixture's fake relay transport and manual clock. Each test
 * builds a tunnel and connects it, then feeds relay frames through the FakeTransport and checks
 * the tunnel's state, its outgoing frames and the events recorder. The recorder collects sessions,
 * fingerprint words, secure payloads, round trips and closes; tests wait on its until() predicate
 * because these arrive asynchronously. sentFrames(n) is used to wait for the n-th outgoing frame,
 * and holdSends/releaseHeld stall send completion so the tunnel's queue builds up. The tests cover
 * the handshake, rejected input, consent gating, replay, backpressure, size limits, heartbeats and
 * each way of closing.
 */
#include "core/proto/BE.hpp"
#include "core/proto/ProtoError.hpp"
#include "core/session/Heartbeat.hpp"
#include "core/session/MediaUnavailable.hpp"
#include "support/TsanSuppressions.hpp"
#include "tunnel/TunnelFixture.hpp"

using namespace aidra;
using namespace aidra::testing;
using namespace std::chrono_literals;

namespace {

// Reads the big-endian 64-bit sequence number at offset 0 of the payload, just past the frame
// header; used to check that sealed frames carry consecutive numbers.
std::uint64_t sequenceOf(const Bytes& wire) { return BE::readU64(ByteView(wire).subspan(Frame::headerLength), 0); }

// The flow is idle, then awaitingSession after connect, awaitingPeer after the session code, and
// established after the peer key, when both sides derive the same fingerprint words.
TEST_F(TunnelTest, HandshakeDerivesTheSameWordsAsTheConsoleAndConnectsOnlyOnce) {
    build();
    EXPECT_EQ(tunnel->state(), AidraTunnel::State::idle);
    tunnel->connect();
    // The second connect must open nothing: the test later expects exactly one transport.
    tunnel->connect();
    auto t = transport(0);
    EXPECT_EQ(tunnel->state(), AidraTunnel::State::awaitingSession);
    auto hello = sentHello(*t);
    EXPECT_EQ(hello.platform, "macos");
    EXPECT_EQ(hello.pubkey, tunnel->hello()->pubkey);

    announceSession(*t, "000123");  // leading zeros are a valid code
    // Callbacks are delivered asynchronously, so the test waits for the event instead of reading
    // it straight away.
    ASSERT_TRUE(events->until([&] { return events->sessions.size() == 1; }));
    EXPECT_EQ(events->sessions[0].code, "000123");
    EXPECT_EQ(tunnel->state(), AidraTunnel::State::awaitingPeer);

    auto viewer = announcePeer(*t);
    ASSERT_TRUE(events->until([&] { return events->words.size() == 1; }));
    EXPECT_EQ(events->words[0], viewer->fingerprint());
    EXPECT_EQ(tunnel->fingerprint(), viewer->fingerprint());
    EXPECT_EQ(tunnel->state(), AidraTunnel::State::established);
    EXPECT_EQ(transports.size(), 1u);
    EXPECT_TRUE(t->resumed);
}

// Covers wrong lengths, a letter, a space and a non-ASCII string. Each must close the transport
// with 4400 "protocol_error" and report protocolMismatch as the tunnel's ending.
TEST_F(TunnelTest, SessionCodesThatAreNotSixAsciiDigitsCloseWithProtocolError) {
    for (std::string code : {"12345", "1234567", "12a456", "123 56", "\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93\xEF\xBC\x94\xEF\xBC\x95\xEF\xBC\x96"}) {
        // Clearing the closes and transports resets the fixture, so each code runs on a new tunnel
        // whose connection is transport(0).
        events->closes.clear();
        transports.clear();
        build();
        tunnel->connect();
        auto t = transport(0);
        announceSession(*t, code);
        ASSERT_TRUE(t->waitEnded()) << code;
        EXPECT_EQ(t->ending()->code, 4400) << code;
        EXPECT_EQ(t->ending()->reason, "protocol_error");
        auto ending = errorAs<SessionEnding>(waitClose());
        ASSERT_TRUE(ending);
        EXPECT_EQ(ending->kind(), SessionEnding::Kind::protocolMismatch);
        EXPECT_EQ(tunnel->state(), AidraTunnel::State::closed);
    }
}

// Each case plays the relay up to one bad arrival; the tunnel ends with the given text.
TEST_F(TunnelTest, BadArrivalsEndTheTunnelWithTheirError) {
    struct Case {
        const char* name;
        std::function<void(TunnelTest&, FakeTransport&)> play;
        std::string expected;
    };
    // Builds a peer announcement that carries only the given key string, for the cases where the
    // key cannot be decoded.
    auto peerWithKey = [](std::string key) {
        return [key](TunnelTest& f, FakeTransport& t) {
            PeerPayload p{f.sessionID, std::nullopt, key, "T", std::nullopt, std::nullopt, std::nullopt};
            t.deliverFrame(MsgType::peer, 0, ProtoJSON::encode(p));
        };
    };
    // Expected texts are the errors' own French descriptions, compared through describe().
    std::vector<Case> cases{
        {"hello from the relay", [](TunnelTest&, FakeTransport& t) { t.deliverFrame(MsgType::hello, 0, bytesOf("{}")); },
         "message 0x01 inattendu dans l'état awaitingSession"},
        {"second peer", [](TunnelTest& f, FakeTransport& t) { f.announcePeer(t); f.announcePeer(t); },
         "message 0x03 inattendu dans l'état established"},
        {"session once established", [](TunnelTest& f, FakeTransport& t) {
             f.announceSession(t);
             f.announcePeer(t);
             // A second session code after the tunnel is established is out of order.
             f.announceSession(t, "654321");
         }, "message 0x02 inattendu dans l'état established"},
        {"sealed before keys", [](TunnelTest& f, FakeTransport& t) {
             f.announceSession(t);
             // A sealed-type frame that arrives before any peer key cannot be opened, because no
             // keys have been derived yet.
             t.deliverFrame(MsgType::pointer, 0, Bytes(40, 1));
         }, "session non établie : aucune clé dérivée"},
        {"text message", [](TunnelTest&, FakeTransport& t) { t.deliver(TunnelInbound::text()); },
         "message texte reçu : le protocole n'accepte que du binaire"},
        {"31-byte key", peerWithKey(Base64URL::encode(Bytes(31, 7))), "clé publique du pair illisible"},
        {"33-byte key", peerWithKey(Base64URL::encode(Bytes(33, 7))), "clé publique du pair illisible"},
        {"key that is no base64", peerWithKey("not base64 at all!"), "clé publique du pair illisible"},
        {"frame too short", [](TunnelTest&, FakeTransport& t) { t.deliver(TunnelInbound::binary(Bytes{0x4F, 0})); },
         ProtoError::shortFrame().description()},
    };
    // transports is not cleared between cases, so current() is used to pick the newest connection
    // rather than transport(0).
    for (auto& c : cases) {
        events->closes.clear();
        build();
        tunnel->connect();
        auto t = current();
        t->deliver(TunnelInbound::other());  // skipped: the next message is read
        c.play(*this, *t);
        EXPECT_EQ(describe(waitClose()), c.expected) << c.name;
        ASSERT_TRUE(t->waitEnded());
        // Unlike a relay close code, a bad arrival makes the tunnel cancel the transport and mark
        // it abnormal.
        EXPECT_TRUE(t->ending()->cancelled && t->ending()->abnormal) << c.name;
    }
}

// A peer may arrive with no session announced. The tunnel still establishes and derives words, but
// sessionInfo() stays empty.
TEST_F(TunnelTest, PeerKeyInStandardBase64WithPaddingIsAcceptedBeforeAnySession) {
    build();
    tunnel->connect();
    auto t = transport(0);
    auto hostKey = Base64URL::decode(sentHello(*t).pubkey);
    PeerPayload p{sessionID, std::nullopt, "", "T", std::nullopt, std::nullopt, std::nullopt};
    // Standard alphabet with padding, from a key whose encoding has '+' or '/'.
    Keypair k;
    std::string b64 = Base64URL::encode(k.publicKeyRaw());
    // Turns the URL-safe alphabet into the standard one by mapping '-' to '+' and '_' to '/', so
    // the decoder must accept both alphabets.
    for (auto& ch : b64) ch = ch == '-' ? '+' : ch == '_' ? '/' : ch;
    p.pubkey = b64 + "=";
    t->deliverFrame(MsgType::peer, 0, ProtoJSON::encode(p));
    ASSERT_TRUE(events->until([&] { return events->words.size() == 1; }));
    EXPECT_EQ(tunnel->state(), AidraTunnel::State::established);
    EXPECT_FALSE(tunnel->sessionInfo());
    // The expected words come from the viewer's own derivation over the same keys and sessionID,
    // so both sides must agree.
    EXPECT_EQ(events->words[0], SessionKeys::deriveForSession(k, *hostKey, sessionID)->fingerprint());
}

TEST_F(TunnelTest, ConsentGatesMediaAndCollaborationOnlyAndRefusalClosesWith4403) {
    build();
    tunnel->connect();
    auto t = transport(0);
    // Before keys: a gated type reports consent first, any other the missing keys.
    EXPECT_THROW(tunnel->sendSecure(MsgType::video, 0, Bytes{1}), TunnelError);
    try {
        tunnel->sendSecure(MsgType::video, 0, Bytes{1});
    } catch (const TunnelError& e) {
        EXPECT_EQ(e.kind(), TunnelError::Kind::consentPending);
    }
    try {
        tunnel->sendSecure(MsgType::stats, 0, Bytes{1});
        ADD_FAILURE() << "sent without keys";
    } catch (const TunnelError& e) {
        EXPECT_EQ(e.kind(), TunnelError::Kind::notEstablished);
    }
    auto viewer = announcePeer(*t);
    ASSERT_TRUE(events->until([&] { return events->words.size() == 1; }));
    // Keys alone do not open video, media config or collaboration. Stats, clipboard and host
    // identity need no consent.
    for (auto type : {MsgType::video, MsgType::mediaConfig, MsgType::collaboration})
        EXPECT_THROW(tunnel->sendSecure(type, 0, Bytes{1}), TunnelError);
    for (auto type : {MsgType::stats, MsgType::clipboard, MsgType::hostIdentity})
        EXPECT_NO_THROW(tunnel->sendSecure(type, 0, Bytes{1}));

    tunnel->grantConsent();
    tunnel->markForced();  // no change after a grant
    ASSERT_TRUE(events->until([&] { return events->consents == 1; }));
    EXPECT_EQ(tunnel->consent(), AidraTunnel::Consent::granted);
    EXPECT_NO_THROW(tunnel->sendSecure(MsgType::video, 0, Bytes{1}));
    // Five frames: the hello, the three ungated sends and the video frame sent after the grant.
    auto frames = t->sentFrames(5);
    auto last = Frame::decode(frames.back());
    EXPECT_EQ(last.msgType, MsgType::video);
    EXPECT_EQ(viewer->openFrame(last, Direction::agentToViewer), Bytes{1});

    // Refusal closes with 4403 "fingerprint_rejected". Later refuse or grant calls change nothing:
    // consent stays refused, with one consent event and one close.
    tunnel->refuseConsent();
    ASSERT_TRUE(t->waitEnded());
    EXPECT_EQ(t->ending()->code, 4403);
    EXPECT_EQ(t->ending()->reason, "fingerprint_rejected");
    tunnel->refuseConsent();
    tunnel->grantConsent();
    waitClose();
    EXPECT_EQ(tunnel->consent(), AidraTunnel::Consent::refused);
    EXPECT_EQ(events->consents, 1);
    EXPECT_EQ(events->closes.size(), 1u);
}

TEST_F(TunnelTest, SealedFramesFromTheConsoleReachTheCallbackAndAReplayEndsTheTunnel) {
    auto viewer = establish();
    auto t = transport(0);
    auto sealed = viewer->sealFrame(MsgType::pointer, 0, Direction::viewerToAgent, Bytes{1, 2, 3});
    // Replays the viewer's sealed frame the way the relay forwards it.
    t->deliverFrame(sealed.msgType, sealed.flags, sealed.payload);
    ASSERT_TRUE(events->until([&] { return events->secure.size() == 1; }));
    EXPECT_EQ(events->secure[0], (std::pair<MsgType, Bytes>{MsgType::pointer, Bytes{1, 2, 3}}));
    // Delivering the same sequence number a second time must end the tunnel with replayedSequence.
    t->deliverFrame(sealed.msgType, sealed.flags, sealed.payload);
    auto error = errorAs<ProtoError>(waitClose());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ProtoError::Kind::replayedSequence);
}

TEST_F(TunnelTest, ByteLimitRefusesVideoAtTheBoundaryWithoutAGapInSequenceNumbers) {
    auto viewer = establish();
    auto t = transport(0);
    tunnel->grantConsent();
    // Waits for the hello, so that it is not counted in the queued bytes below.
    t->sentFrames(1);
    {
        std::lock_guard lk(transportsChanged->mutex());
        // Set under the fixture's mutex so the transport sees it. Held sends are still recorded,
        // but their completion waits for releaseHeld, so pendingSendBytes keeps growing.
        t->holdSends = true;
    }
    // One frame of exactly the limit: 8 header + 24 sealing + plaintext.
    tunnel->sendSecure(MsgType::stats, 0, Bytes(AidraTunnel::maxQueuedBytes - 32, 1));
    // At exactly maxQueuedBytes the tunnel is not yet backpressured, so one more droppable video
    // frame is still queued.
    EXPECT_EQ(tunnel->pendingSendBytes(), AidraTunnel::maxQueuedBytes);
    EXPECT_FALSE(tunnel->isBackpressured());
    EXPECT_TRUE(tunnel->trySendSecure(MsgType::video, 0, Bytes(10, 2)));  // exactly the limit waits: queued
    EXPECT_TRUE(tunnel->isBackpressured());
    // Now over the limit: the video frame is refused and counted as dropped, not queued.
    EXPECT_FALSE(tunnel->trySendSecure(MsgType::video, 0, Bytes(10, 3)));
    EXPECT_EQ(tunnel->droppedByBackpressure(), 1);
    tunnel->sendSecure(MsgType::clipboard, 0, Bytes(3 * 1024 * 1024, 4));  // not droppable: queued regardless
    auto frames = t->sentFrames(4);
    t->releaseHeld();
    // Releasing the held sends lets their completions drain the pending count to zero, which
    // reopens video.
    ASSERT_TRUE(transportsChanged->until([&] { return tunnel->pendingSendBytes() == 0; }));
    EXPECT_TRUE(tunnel->trySendSecure(MsgType::video, 0, Bytes(10, 5)));
    frames = t->sentFrames(5);
    std::vector<std::uint64_t> seqs;
    // Skips the hello at index 0. Stats, video, clipboard and the last video carry 0, 1, 2, 3, so
    // the dropped frame used up no sequence number.
    for (std::size_t i = 1; i < frames.size(); ++i) {
        seqs.push_back(sequenceOf(frames[i]));
        viewer->openFrame(Frame::decode(frames[i]), Direction::agentToViewer);  // each one opens, in order
    }
    EXPECT_EQ(seqs, (std::vector<std::uint64_t>{0, 1, 2, 3}));
}

TEST_F(TunnelTest, LargestPlaintextIsSealedAndOneByteMoreIsTooLarge) {
    establish();
    auto t = transport(0);
    // maxPlaintext seals into exactly maxPayload; one byte more throws ProtoError, but the tunnel
    // stays established.
    EXPECT_NO_THROW(tunnel->sendSecure(MsgType::clipboard, 0, Bytes(SessionKeys::maxPlaintext, 1)));
    EXPECT_THROW(tunnel->sendSecure(MsgType::clipboard, 0, Bytes(SessionKeys::maxPlaintext + 1, 1)), ProtoError);
    // Two frames, the hello and the largest frame; the oversized one was never sent.
    auto frames = t->sentFrames(2);
    EXPECT_EQ(frames[1].size(), Frame::headerLength + Frame::maxPayload);
    EXPECT_EQ(tunnel->state(), AidraTunnel::State::established);
}

TEST_F(TunnelTest, PingsCountFromOneRoundTripsAreReportedOnceAndPeerPingsAreAnswered) {
    establish();
    auto t = transport(0);
    // Each 15 s tick sends a ping, echo 1 then echo 2, at frames 1 and 2.
    clock->advance(15s);
    clock->advance(15s);
    auto frames = t->sentFrames(3);
    EXPECT_EQ(Heartbeat::echo(Frame::decode(frames[1])), 1u);
    EXPECT_EQ(Heartbeat::echo(Frame::decode(frames[2])), 2u);
    clock->advance(250ms);
    auto pong = Heartbeat::pong(1);
    // Ping 1 went out at 15 s and its pong arrives at 30.25 s, which gives a round trip of 15250
    // ms.
    t->deliverFrame(pong.msgType, pong.flags, pong.payload);
    t->deliverFrame(pong.msgType, pong.flags, pong.payload);  // already answered: nothing
    Bytes twelve = Heartbeat::ping(77).payload;
    twelve.insert(twelve.end(), {9, 9, 9, 9});
    // A ping with four trailing bytes is still answered with a pong that echoes 77.
    t->deliverFrame(MsgType::ping, 0, twelve);
    auto answer = Frame::decode(t->sentFrames(4)[3]);
    EXPECT_EQ(answer, Heartbeat::pong(77));
    t->deliverFrame(MsgType::ping, 0, Bytes(7, 0));  // too short: ignored
    ASSERT_TRUE(events->until([&] { return events->rtts.size() == 1; }));
    EXPECT_NEAR(events->rtts[0], 15250, 1e-6);
    // Ping 2 is still unanswered.
    EXPECT_EQ(tunnel->pendingPingCount(), 1u);
    EXPECT_EQ(tunnel->state(), AidraTunnel::State::established);
    EXPECT_EQ(events->rtts.size(), 1u);
}

// Each of the 65 rounds advances 15 s and the host sends its own ping, which is never answered.
// Once more than 64 are waiting, the ones older than two minutes are dropped, and 120 s / 15 s
// leaves about 8 or 9.
TEST_F(TunnelTest, UnansweredPingsArePrunedAfterTwoMinutesOnceMoreThan64Wait) {
    establish();
    auto t = current();
    for (int i = 0; i < 65; ++i) {
        // The relay pings too, so the link is not silent; it never answers the host's pings.
        const Frame ping = Heartbeat::ping(1000 + i);
        t->deliverFrame(ping.msgType, ping.flags, ping.payload);
        // After round i there are 2i+2 frames: the hello, a pong for each relay ping, and a host
        // ping from each earlier tick.
        t->sentFrames(static_cast<std::size_t>(2 * i + 2));  // its pong went out: it was handled
        clock->advance(15s);
    }
    EXPECT_LE(tunnel->pendingPingCount(), 9u);
    EXPECT_GE(tunnel->pendingPingCount(), 8u);
}

TEST_F(TunnelTest, CloseSendsTheEndingsCodeOrGoesAwayAndHappensOnce) {
    struct Case {
        std::optional<TunnelFault> error;
        CloseCode code;
        std::optional<std::string> reason;
    };
    // Endings that map to a relay code close with that code and reason. For code 0 (normal, media,
    // none) the transport is cancelled as going away instead.
    std::vector<Case> cases{
        {SessionEnding::of(SessionEnding::Kind::fingerprintRejected), 4403, "fingerprint_rejected"},
        {SessionEnding::of(SessionEnding::Kind::closedByClient), 4002, "client_closed"},
        {SessionEnding::of(SessionEnding::Kind::consentTimedOut), 4408, "session_expired"},
        {SessionEnding::securityRefused("x"), 4400, "protocol_error"},
        {SessionEnding::normal(), 0, std::nullopt},
        {MediaUnavailable(MediaUnavailable::Kind::capture, "écran"), 0, std::nullopt},
        {std::nullopt, 0, std::nullopt},
    };
    for (auto& c : cases) {
        events->closes.clear();
        establish();
        auto t = current();
        tunnel->close(c.error);
        // A second close must do nothing: only one close event is recorded.
        tunnel->close(c.error);
        ASSERT_TRUE(t->waitEnded());
        auto e = *t->ending();
        if (c.code) {
            EXPECT_FALSE(e.cancelled);
            EXPECT_EQ(e.code, c.code);
            EXPECT_EQ(e.reason, c.reason);
        } else {
            EXPECT_TRUE(e.cancelled);
            EXPECT_FALSE(e.abnormal);  // going away, 1001
        }
        waitClose();
        // stop() after a close must not report another close.
        tunnel->stop();
        EXPECT_EQ(events->closes.size(), 1u);
    }
}

TEST_F(TunnelTest, GracefulCloseDrainsQueuedWritesThenClosesAndRefusesNewFrames) {
    auto viewer = establish();
    auto t = transport(0);
    tunnel->grantConsent();
    {
        std::lock_guard lk(transportsChanged->mutex());
        t->holdSends = true;
    }
    tunnel->sendSecure(MsgType::hostIdentity, 0, bytesOf("{}"));
    // The tunnel keeps the queued host identity frame and waits for it to drain before it closes
    // with closedByClient's 4002.
    tunnel->closeGracefully(SessionEnding::of(SessionEnding::Kind::closedByClient), 5s);
    // After a graceful close begins, sendSecure drops frames without throwing and trySendSecure
    // returns false. Neither counts as a backpressure drop.
    EXPECT_NO_THROW(tunnel->sendSecure(MsgType::stats, 0, Bytes{1}));
    EXPECT_FALSE(tunnel->trySendSecure(MsgType::video, 0, Bytes{1}));
    EXPECT_EQ(tunnel->droppedByBackpressure(), 0);
    t->sentFrames(2);
    // The transport stays open while the queued write is still held.
    EXPECT_FALSE(t->ending());
    t->releaseHeld();
    ASSERT_TRUE(t->waitEnded());
    EXPECT_EQ(t->ending()->code, 4002);
    // The stats frame sent after the close began never reached the transport.
    EXPECT_EQ(t->sentFrames(2).size(), 2u);  // hello and the announcement only
    waitClose();
}

TEST_F(TunnelTest, GracefulCloseGivesUpAfterTheClampedLinger) {
    struct Case {
        double linger, notYet, closedBy;
    };
    // The linger is clamped: 5 s and infinity both give up at 2 s, and 0 gives up at 0.01 s.
    // notYet is checked just before the deadline.
    for (auto c : {Case{5, 1.99, 2}, Case{std::numeric_limits<double>::infinity(), 1.99, 2}, Case{0, 0.009, 0.01}}) {
        events->closes.clear();
        establish();
        auto t = current();
        {
            std::lock_guard lk(transportsChanged->mutex());
            t->holdSends = true;
        }
        tunnel->sendSecure(MsgType::stats, 0, Bytes{1});
        t->sentFrames(2);
        tunnel->closeGracefully(std::nullopt, Seconds(c.linger));
        tunnel->closeGracefully(std::nullopt, Seconds(c.linger));  // a second call does nothing
        // Waits for the linger timer to be armed, so the clock does not move before the timer
        // exists.
        ASSERT_TRUE(clock->waitForPendingTimers(1));
        clock->advance(toDuration(Seconds(c.notYet)));
        EXPECT_FALSE(t->ending()) << c.linger;
        clock->advance(toDuration(Seconds(c.closedBy - c.notYet)));
        ASSERT_TRUE(t->waitEnded()) << c.linger;
        // Giving up on the drain cancels the transport instead of sending a close code.
        EXPECT_TRUE(t->ending()->cancelled);
        waitClose();
    }
}

TEST_F(TunnelTest, KeepAliveIntervalIsKeptOnlyBetweenZeroAndFifteen) {
    for (auto [given, kept] : std::vector<std::pair<double, double>>{
             {30, 15}, {15, 15}, {0, 15}, {-5, 15}, {std::nan(""), 15}, {5, 5}}) {
        build(false, nullptr, Seconds(given));
        EXPECT_EQ(tunnel->keepAliveInterval().count(), kept) << given;
    }
}

TEST_F(TunnelTest, AnUnencodableHelloCancelsTheHalfOpenConnectionAndIsReported) {
    build(false, [] {
        auto p = freshHello();
        // The NaN field makes the hello impossible to encode as JSON.
        p.hello.displays.push_back(DisplayDescriptor{1, 10, 10, std::nan(""), "écran"});
        return p;
    });
    // connect rethrows the encoding error after opening the transport. The tunnel cancels that
    // transport before sending anything and moves to closed.
    EXPECT_THROW(tunnel->connect(), ProtoJSONError);
    auto t = transport(0);
    ASSERT_TRUE(t->waitEnded());
    EXPECT_TRUE(t->ending()->cancelled);
    EXPECT_TRUE(t->sent.empty());
    EXPECT_EQ(tunnel->state(), AidraTunnel::State::closed);
}

}  // namespace
