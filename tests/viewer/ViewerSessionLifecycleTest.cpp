// The phase machine of a viewer session on virtual time: start, grant, pairing, stop, the
// connection's end and the single ending, with the observers' sequence.
#include "console/service/APIError.hpp"
#include "console/viewer/ViewerSession.hpp"
#define AIDRA_TSAN_SUPPRESS_GLIB  // the pin store also runs over the Secret Service
#include "support/TsanSuppressions.hpp"
#include "viewer/ViewerSessionHarness.hpp"

using namespace aidra;
using namespace aidra::testing;
using namespace std::chrono_literals;

namespace {

// An empty subclass so that these tests run as their own suite over the shared viewer-session
// harness.
class ViewerSessionLifecycle : public ViewerSessionHarness {};

// What every ending ends with: collaboration off, the ended phase, its message last.
void expectTeardown(const SessionRecord& r, const ViewerEnding& ending) {
    // ASSERT rather than EXPECT, because the slice on the next line would start before begin()
    // with fewer than three events.
    ASSERT_GE(r.events.size(), 3u);
    // The last three events are compared together, so any observer call after the ending's message
    // fails the check.
    const std::vector<std::string> tail(r.events.end() - 3, r.events.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"unavailable", "phase:ended", "log:" + ending.message}));
    EXPECT_EQ(r.ending(), ending);
    // A count of exactly one finished call and one ended phase is the single-ending rule: a second
    // attempt to end must not reach the observers.
    EXPECT_EQ(r.finished, 1);
    EXPECT_EQ(r.count("phase:ended"), 1u);
}

TEST_F(ViewerSessionLifecycle, StartAsksForTheGrantWithAFreshKeyDerivesTheWordsAndConnects) {
    // connect() already starts the session, as the recorded events show, so the start on the next
    // line is the repeated one.
    connect();
    session->start();  // a second start does nothing
    run();
    // A single grant request shows that the second start was ignored.
    EXPECT_EQ(desk->keys.size(), 1u);
    EXPECT_EQ(desk->keys[0].size(), 43u);
    EXPECT_EQ(rec->events, (std::vector<std::string>{"phase:requesting", "fingerprint", "phase:connecting"}));
    const auto words = hostKeys->fingerprintWords();
    EXPECT_EQ(rec->fingerprints[0], std::vector<std::string>(words.begin(), words.end()));
    // The relay address is the harness endpoint's viewer path followed by the ticket from the
    // grant.
    EXPECT_EQ(urls, (std::vector<std::string>{std::string("ws://127.0.0.1:8787/ws/viewer/") + kTicket}));
    EXPECT_TRUE(transport->resumed);
    // No journal line on a normal path up to connecting.
    EXPECT_TRUE(rec->logs.empty());

    // A second session asks with another key.
    auto other = std::make_shared<GrantDesk>();
    // With automatic off, the desk records the request and its key without answering, so the
    // second session stays in requesting.
    other->automatic = false;
    ViewerSession::Services s;
    s.obtainGrant = other->function(other, nullptr);
    // makeTransport returns null because this session never gets past requesting.
    s.makeTransport = [](const std::string&) { return nullptr; };
    s.pingClock = s.statsClock = std::make_shared<SystemKeepAliveClock>();
    s.executor = s.callbacks = ex;
    auto second = ViewerSession::make(SessionKind::code(), endpoint, s);
    second->start();
    run();
    ASSERT_EQ(other->keys.size(), 1u);
    // Two sessions send different keys, so each start makes its own key rather than reusing one.
    EXPECT_NE(other->keys[0], desk->keys[0]);
}

TEST_F(ViewerSessionLifecycle, StopInIdleEndsAtOnceAndTheSessionCannotStartAgain) {
    make(SessionKind::code());
    // A stop before any start ends the session at once, without a grant request.
    session->stop();
    // A start after the ending is refused: desk->keys stays empty below.
    session->start();
    run();
    // operatorClosed(true) is the ending for a stop before the client answered; the live case
    // below uses false and a different message.
    expectTeardown(*rec, ViewerEnding::operatorClosed(true));
    EXPECT_EQ(rec->ending().message, "Vous avez annulé la séance avant que le client ne réponde : rien n’a été partagé.");
    EXPECT_TRUE(rec->ending().byOperator);
    EXPECT_FALSE(rec->ending().closeCode);
    EXPECT_TRUE(desk->keys.empty());
    // In idle the finished notification comes first, before the three teardown events.
    EXPECT_EQ(rec->events.front(), "finished");
}

// Whatever the grant's answer, a stop while requesting ends the session only then, as
// cancelled, and the grant is not used.
TEST_F(ViewerSessionLifecycle, StopWhileRequestingEndsWhenTheGrantAnswers) {
    for (bool grantSucceeds : {true, false}) {
        SCOPED_TRACE(grantSucceeds);
        // Fresh record and desk for each case, because the harness state carries over between loop
        // iterations.
        rec = std::make_shared<SessionRecord>();
        desk = std::make_shared<GrantDesk>();
        desk->automatic = false;
        urls.clear();
        make(SessionKind::enrolled(kHostID, false));
        session->start();
        session->stop();
        run();
        // The stop alone changes nothing visible: the session waits for the grant's answer before
        // it ends.
        EXPECT_EQ(rec->events, (std::vector<std::string>{"phase:requesting"}));
        ASSERT_EQ(desk->answers.size(), 1u);
        // answers[0] is the completion the session handed to the desk; calling it stands for the
        // service's reply.
        if (grantSucceeds) desk->answers[0](grantFor(desk->keys[0]));
        else desk->answers[0](ServiceFailure(APIError(APIError::Kind::unavailable, 503, "busy", "Service occupé")));
        run();
        expectTeardown(*rec, ViewerEnding::operatorClosed(true));
        // Even a successful grant is not used: no relay address is opened and no fingerprint is
        // reported.
        EXPECT_TRUE(urls.empty());
        EXPECT_TRUE(rec->fingerprints.empty());
        // A late second answer changes nothing.
        desk->answers[0](grantFor(desk->keys[0]));
        run();
        EXPECT_EQ(rec->count("phase:ended"), 1u);
    }
}

TEST_F(ViewerSessionLifecycle, AFailedGrantEndsWithTheServiceMessageOrTheErrorText) {
    desk->automatic = false;
    make(SessionKind::code());
    session->start();
    run();
    // A service error with a wire code and a localized message.
    desk->answers[0](ServiceFailure(APIError(APIError::Kind::notFound, 404, "unknown_code", "Code inconnu.")));
    run();
    // The ending takes the service's code as its wire reason and the service's message as its
    // text, at warning severity.
    expectTeardown(*rec, ViewerEnding{std::nullopt, "unknown_code", true, false, ViewerEnding::Severity::warning,
                                      "Code inconnu."});

    // The desk is kept, so this second request is stored as answers[1].
    rec = std::make_shared<SessionRecord>();
    make(SessionKind::code());
    session->start();
    run();
    // A plain exception, not a service error: the message is a fixed prefix plus the exception's
    // text, and there is no wire reason.
    desk->answers[1](ServiceFailure::from(std::make_exception_ptr(std::runtime_error("délai dépassé"))));
    run();
    EXPECT_EQ(rec->ending().message, "La séance n’a pas pu être demandée : délai dépassé");
    EXPECT_FALSE(rec->ending().wireReason);
    EXPECT_EQ(rec->ending().severity, ViewerEnding::Severity::warning);
}

TEST_F(ViewerSessionLifecycle, AGrantThatGivesNoKeysOrNoRelayAddressEndsWithoutConnecting) {
    // A grant whose session id is not well formed ends as a protocol violation with close code
    // 4400, before any relay address is opened.
    grantSessionID = "pas-un-uuid";
    make(SessionKind::code());
    session->start();
    run();
    expectTeardown(*rec, ViewerEnding::protocolViolation("clé publique de l’agent refusée", true));
    EXPECT_EQ(rec->ending().closeCode, 4400);
    EXPECT_TRUE(urls.empty());

    grantSessionID = kSessionID;
    // A ticket that is not hex is caught only after the fingerprint words were reported once, and
    // ends as a refused claim.
    grantTicket = "not-hex";
    rec = std::make_shared<SessionRecord>();
    make(SessionKind::code());
    session->start();
    run();
    EXPECT_EQ(rec->count("fingerprint"), 1u);
    expectTeardown(*rec, ViewerEnding::claimRefused());
    EXPECT_TRUE(urls.empty());
}

TEST_F(ViewerSessionLifecycle, NoPeerWithinTwentySecondsCancelsTheConnection) {
    connect();
    // The pairing deadline is 20 s from connecting: at 19 s the transport is untouched, and the
    // next second cancels it.
    ex->advance(19s);
    EXPECT_FALSE(transport->ending());
    ex->advance(1s);
    ASSERT_TRUE(transport->ending());
    EXPECT_TRUE(transport->ending()->cancelled);
    // The transport was cancelled by the session, not closed abnormally.
    EXPECT_FALSE(transport->ending()->abnormal);
    expectTeardown(*rec, ViewerEnding::pairingTimeout());
}

// A stop first, then the pairing deadline: the first ending stays.
TEST_F(ViewerSessionLifecycle, APairingDeadlineAfterAStopChangesNothing) {
    connect();
    // A stop while connecting closes the transport normally, with code 1000 and no reason, instead
    // of cancelling it.
    session->stop();
    run();
    ASSERT_TRUE(transport->ending());
    EXPECT_FALSE(transport->ending()->cancelled);
    EXPECT_EQ(transport->ending()->code, 1000);
    EXPECT_FALSE(transport->ending()->reason);
    // 30 s is past the 20 s pairing deadline, yet the operator's ending stays.
    ex->advance(30s);
    expectTeardown(*rec, ViewerEnding::operatorClosed(true));
}

TEST_F(ViewerSessionLifecycle, ThePeerAnnouncementAwaitsConsentAndTheFirstMediaGoesLive) {
    connect();
    announce();
    // The announcement brings the provider, peer and displays notifications, then the
    // awaiting-consent phase.
    EXPECT_EQ(rec->events, (std::vector<std::string>{"phase:requesting", "fingerprint", "phase:connecting", "provider",
                                                     "peer", "displays", "phase:awaitingConsent"}));
    EXPECT_EQ(rec->peers[0], (std::pair<std::string, bool>{"Claire Technicienne", false}));
    const auto frames = sent();
    // The announcement sends exactly two frames: a key-frame request with an empty payload, then
    // the first heartbeat ping.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].msgType, MsgType::reqKeyframe);
    EXPECT_TRUE(frames[0].payload.empty());
    EXPECT_EQ(frames[1], Heartbeat::ping(0));
    ex->advance(25s);  // the pairing deadline was cancelled by the announcement
    EXPECT_TRUE(rec->phases.back() == SessionPhase::awaitingConsent());

    // The first media configuration is read as the client's consent: the session goes live and
    // logs it.
    deliverJSON(MsgType::mediaConfig, mediaConfig());
    ASSERT_TRUE(rec->phases.back().isLive());
    EXPECT_EQ(rec->logs.back(), "Le client a accepté : le partage démarre.");
    // A key sample stamped at 1,500,000 µs, passed through to the sink unchanged.
    const Bytes sample = VideoSample::encoded(1'500'000, true, Bytes{0, 0, 0, 1, 0x65});
    deliverSealed(MsgType::video, sample);
    deliverJSON(MsgType::mediaConfig, mediaConfig());  // only reconfigures
    // The second configuration does not enter the live phase again.
    EXPECT_EQ(rec->count("phase:live"), 1u);
    // The sinks run on the session's executor, in frame order; the observers after them.
    const std::vector<std::string> tail(rec->events.end() - 5, rec->events.end());
    // configure comes before phase:live, so the sink is set up before the observers hear of the
    // phase.
    EXPECT_EQ(tail, (std::vector<std::string>{"configure", "phase:live", "log:Le client a accepté : le partage démarre.",
                                              "video", "configure"}));
    EXPECT_EQ(rec->samples.at(0).ptsMicros, 1'500'000u);
}

TEST_F(ViewerSessionLifecycle, AVideoSampleAloneAlsoMarksConsent) {
    connect();
    announce();
    // A video sample arriving before any media configuration also counts as consent.
    deliverSealed(MsgType::video, VideoSample::encoded(7, false, Bytes{1}));
    EXPECT_TRUE(rec->phases.back().isLive());
}

TEST_F(ViewerSessionLifecycle, StopWhileLiveReleasesTheHeldKeysThenClosesWith1000) {
    goLive();
    session->sendKey(KeyEvent{true, KeyEvent::shift, "ShiftLeft"});
    // The second key is pressed with shift held; both stay held until the stop.
    session->sendKey(KeyEvent{true, KeyEvent::shift, "KeyA"});
    run();
    // Drains the frames so far, so that only the stop's frames are counted next.
    sent();
    session->stop();
    run();
    const auto frames = sent();
    ASSERT_EQ(frames.size(), 2u);
    // The held keys are released before the close, KeyA before ShiftLeft, with no modifiers.
    EXPECT_EQ(keyOf(frames[0]), (KeyEvent{false, {}, "KeyA"}));
    EXPECT_EQ(keyOf(frames[1]), (KeyEvent{false, {}, "ShiftLeft"}));
    ASSERT_TRUE(transport->ending());
    EXPECT_EQ(transport->ending()->code, 1000);
    // operatorClosed(false): the stop came after consent, so the message says the sharing and
    // commands have stopped.
    expectTeardown(*rec, ViewerEnding::operatorClosed(false));
    EXPECT_EQ(rec->ending().message, "Vous avez mis fin à la séance. Le partage et les commandes sont arrêtés.");
}

// How the connection's end is read: the code when there is one or the peer was seen,
// else the claim was refused.
TEST_F(ViewerSessionLifecycle, TheConnectionsEndGivesTheEndingOfItsCode) {
    // One way the connection can end: whether the peer was announced, whether the session went
    // live, the close code (0 for none), the reason sent and the expected ending.
    struct Case {
        const char* name;
        bool peer, live;
        CloseCode code;
        std::optional<std::string> reason;
        ViewerEnding expected;
    };
    const SessionKind enrolled = SessionKind::enrolled(kHostID, false);
    const std::vector<Case> cases{
        {"before the peer, no code", false, false, 0, "ignored", ViewerEnding::claimRefused()},
        {"before the peer, relay unavailable", false, false, 4503, "relay_unavailable",
         ViewerEnding::fromClose(4503, "relay_unavailable", enrolled, true, false)},
        {"client refused before consent", true, false, 4002, "client_closed",
         ViewerEnding::fromClose(4002, "client_closed", enrolled, true, false)},
        {"link lost while live", true, true, 0, std::nullopt,
         ViewerEnding::fromClose(std::nullopt, std::nullopt, enrolled, false, false)},
        {"client ended while live", true, true, 4002, "client_closed",
         ViewerEnding::fromClose(4002, "client_closed", enrolled, false, false)},
        {"a reason with escapes and overrides", true, true, 1000, "\x1b[2Jfin\u202E ",
         ViewerEnding::fromClose(1000, "fin", enrolled, false, false)},
        {"a reason with nothing to show", true, true, 1001, "\u200B",
         ViewerEnding::fromClose(1001, std::nullopt, enrolled, false, false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new session for each case.
        reset();
        connect(enrolled);
        if (c.peer) announce();
        if (c.live) deliverJSON(MsgType::mediaConfig, mediaConfig());
        // The transport ends from the far side with this code and reason.
        transport->fail(c.code, c.reason);
        run();
        expectTeardown(*rec, c.expected);
        ASSERT_TRUE(transport->ending());
        // Whatever the close, the session then cancels the transport itself.
        EXPECT_TRUE(transport->ending()->cancelled);
    }
}

TEST_F(ViewerSessionLifecycle, NothingReceivedForMoreThanFortyFiveSecondsIsALostLink) {
    connect();
    announce();
    // The announcement cancelled the pairing deadline, so only the silence watchdog is running
    // here.
    ex->advance(45s);  // exactly 45 s of silence is not enough
    EXPECT_FALSE(rec->phases.back().isEnded());
    ex->advance(1s);
    // A lost link has neither close code nor reason; true because the session had not gone live.
    expectTeardown(*rec, ViewerEnding::fromClose(std::nullopt, std::nullopt, SessionKind::code(), true, false));
    EXPECT_FALSE(rec->ending().closeCode);
    ASSERT_TRUE(transport->ending());
    EXPECT_TRUE(transport->ending()->cancelled);
    EXPECT_FALSE(transport->ending()->abnormal);
}

TEST_F(ViewerSessionLifecycle, AnyMessageKeepsTheLinkAlive) {
    goLive();
    for (int i = 0; i < 3; ++i) {
        ex->advance(30s);
        // Three pings 30 s apart cover 90 s in all, yet no silence ever exceeds 45 s, because each
        // message restarts the watchdog.
        deliver(MsgType::ping, 0, Bytes(8, 0));
    }
    EXPECT_FALSE(rec->phases.back().isEnded());
}

TEST_F(ViewerSessionLifecycle, LettingGoOfTheSessionCancelsItsConnectionAndItsTimers) {
    connect();
    announce();
    std::weak_ptr<ViewerSession> weak = session;
    // Drops the test's reference, which is the last strong one once the work already queued has
    // run.
    session.reset();
    run();
    EXPECT_TRUE(weak.expired());
    ASSERT_TRUE(transport->ending());
    EXPECT_TRUE(transport->ending()->cancelled);
    const auto events = rec->events.size();
    // Nothing fires and no timer is left pending, so no timer holds the session or reaches its
    // observers.
    ex->advance(60s);  // clocks and deadlines find nobody
    EXPECT_EQ(rec->events.size(), events);
    EXPECT_EQ(ex->pendingTimers(), 0u);
}

// The grant request keeps the session alive until it answers.
TEST_F(ViewerSessionLifecycle, TheGrantRequestHoldsTheSessionUntilItAnswers) {
    desk->automatic = false;
    make(SessionKind::code());
    session->start();
    run();
    std::weak_ptr<ViewerSession> weak = session;
    // The completion stored in desk->answers still holds the session, so dropping the test's
    // reference does not free it.
    session.reset();
    run();
    EXPECT_FALSE(weak.expired());
    // The failure ends the session; clearing the stored completion then releases the last
    // reference.
    desk->answers[0](ServiceFailure::from(std::make_exception_ptr(std::runtime_error("non"))));
    desk->answers.clear();
    run();
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(rec->phases.back().isEnded());
}

}  // namespace
