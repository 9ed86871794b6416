// Construction, the hello, the announcements, consent, chat and clipboard text, and the ends.
#include "core/clipboard/ClipboardTransferError.hpp"
#include "core/crypto/HostAttestationVerifier.hpp"
#include "core/crypto/Uuid.hpp"
#include "core/host/SessionEventText.hpp"
#include "core/tunnel/RetryScheduler.hpp"
#include "runtime/RuntimeHarness.hpp"
#include "support/ShownLines.hpp"

namespace aidra::testing {
namespace {

using namespace std::chrono_literals;

// Each case gives the host a different identity state and checks which proofs the hello carries.
// An enrolled host with no enrolment code sends a host attestation. An identity that is not
// enrolled sends a billing proof. Neither appears when an enrolment code is configured or when
// there is no identity at all.
TEST_F(RuntimeHarness, TheHelloCarriesTheProofThatFitsTheHost) {
    struct Case {
        const char* name;
        // Runs on the fresh host before its configuration is built, to give it the identity state
        // the case needs.
        std::function<void(RuntimeHost&)> prepare;
        std::optional<std::string> code;
        // Whether the hello must carry a host attestation and a billing identity proof.
        bool attestation, billing;
    };
    const std::vector<Case> cases{
        {"enrolment code on an enrolled host", [](RuntimeHost& h) { h.enrol(true); }, "314159", false, false},
        {"enrolled", [](RuntimeHost& h) { h.enrol(false); }, std::nullopt, true, false},
        {"identity not enrolled", [](RuntimeHost& h) { h.unenrolledIdentity(); }, std::nullopt, false, true},
        {"no identity", [](RuntimeHost&) {}, std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh host per case, so no identity or runtime state carries from one case into the
        // next.
        RuntimeHost h;
        c.prepare(h);
        auto config = h.configuration();
        // The code is set on the configuration before build, because the runtime built from it is
        // what writes the hello.
        config.enrolmentCode = c.code;
        h.build(std::move(config));
        h.runtime->start();
        // Settling lets the start run until the hello has been sent and recorded, so hello(0)
        // reads the first connection's hello.
        h.settle();
        const HelloPayload hello = h.hello(0);
        EXPECT_EQ(hello.v, 1);
        EXPECT_EQ(hello.platform, "macos");
        EXPECT_EQ(hello.agentVersion, "0.1.0");
        EXPECT_EQ(hello.enrolmentCode, c.code);
        EXPECT_EQ(hello.host.has_value(), c.attestation);
        EXPECT_EQ(hello.billing.has_value(), c.billing);
        // The pubkey field is the base64url session key and must decode to exactly 32 bytes. Both
        // proofs below are checked against this key, which ties each of them to this connection.
        const auto sessionKey = Base64URL::decode(hello.pubkey);
        ASSERT_TRUE(sessionKey && sessionKey->size() == 32);
        if (hello.host) {
            const auto fields = hello.host->parsedFields();
            const auto id = *uuidBytes(hostID);
            // The attestation must verify with the identity's public key, the host id as UUID
            // bytes, this session key and the timestamp carried in the hello itself.
            EXPECT_EQ(HostAttestationVerifier::verify(fields, *h.identity->publicKey(), ByteView(id.data(), id.size()),
                                                      *sessionKey, hello.host->ts),
                      HostAttestationVerifier::Outcome::valid);
        }
        if (hello.billing) {
            // The billing proof must verify against the same 32-byte session key.
            EXPECT_TRUE(hello.billing->verifies(BillingIdentityProof::SessionKey(sessionKey->data(), 32)));
        }
        // One descriptor per display, then all screens.
        ASSERT_EQ(hello.displays.size(), 3u);
        EXPECT_EQ(hello.displays[1], (DisplayDescriptor{1, 1920, 1080, 1.0, "Écran externe 2"}));
        // The all-screens entry uses id 255, the same value the next test asks for when it wants
        // every display shared.
        EXPECT_EQ(hello.displays[2].id, 255);
        EXPECT_EQ(hello.displays[2].name, "Tous les écrans");
        EXPECT_EQ(hello.displays[2].w, 1920);
        // Each case stops and settles its own runtime before the next case builds another host.
        h.runtime->stop();
        h.settle();
    }
}

// The asked id picks the shared display. Asking 255 on three displays shares all of them (id 255),
// while 255 with a single display shares that display (id 1). A known id 2 shares display 2, and
// an unknown id 7 falls back to display 0. The pointer injector is then built with the shared
// display's geometry.
TEST_F(RuntimeHarness, TheFirstSharedDisplayFollowsTheAskedId) {
    // The displays sit side by side: B starts at x 1440 after A's width, and C at 3360 = 1440 +
    // 1920.
    const std::vector<DisplayInfo> three{display(0, 1440, 900, 0, 0, "A"), display(1, 1920, 1080, 1440, 0, "B"),
                                         display(2, 1280, 1024, 3360, 0, "C")};
    struct Case {
        std::vector<DisplayInfo> displays;
        std::int64_t asked;
        std::int64_t shared;
    };
    for (const auto& c : std::vector<Case>{{three, 255, 255}, {{three[1]}, 255, 1}, {three, 2, 2}, {three, 7, 0}}) {
        RuntimeHost h;
        auto config = h.configuration(c.displays);
        config.initialDisplayID = c.asked;
        h.build(std::move(config));
        // The asked id is printed on failure to tell the cases apart, since these cases carry no
        // trace name.
        EXPECT_EQ(h.runtime->currentDisplay().id, c.shared) << c.asked;
        const auto shared = h.runtime->currentDisplay();
        // The first injector made must use the shared display's point size and origin, so it works
        // in the area of the display being shared.
        EXPECT_EQ(h.injectorsMade.at(0), (PointerGeometry{shared.pointWidth, shared.pointHeight, shared.originX,
                                                          shared.originY}));
    }
}

// An enrolled host reports that it is waiting for its technician and shows no code. A host without
// enrolment reports the code the relay announced, with its 600 s lifetime and the session id.
TEST_F(RuntimeHarness, AnEnrolledHostWaitsForItsTechnicianAnOtherGetsACode) {
    enrol(false, std::nullopt);
    build();
    startAndAnnounce();
    auto waiting = eventsOf<events::EnrolledHostWaiting>();
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].hostName, "Poste d’accueil");
    // No tenant name is known here, so the event carries the placeholder text.
    EXPECT_EQ(waiting[0].tenant, "(entreprise non communiquée)");
    runtime->stop();
    settle();

    // A second host, built without enrolment beside the fixture's own, exercises the session-code
    // path.
    RuntimeHost other;
    other.build();
    other.startAndAnnounce("000042");
    auto ready = other.eventsOf<events::SessionCodeReady>();
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0].code, "000042");
    EXPECT_EQ(ready[0].expiresIn, 600);
    EXPECT_EQ(ready[0].sessionID, other.sessionID);
    other.runtime->stop();
    other.settle();
}

// Announcing the peer raises the provider and operator events and asks consent once, with the peer
// key's fingerprint. Only the grant starts capture.
TEST_F(RuntimeHarness, ThePeerIsAnnouncedThenConsentIsAskedWithTheFourWords) {
    build();
    startAndAnnounce();
    // This operator name is made of control characters and a space, so it holds nothing readable
    // and the event below carries the placeholder name.
    announcePeer(0, {.operatorName = "\x01\x02 \x7f"});
    EXPECT_EQ((eventNames()), (std::vector<std::string>{"sessionCodeReady", "providerAnnounced", "operatorAnnounced"}));
    EXPECT_EQ(eventsOf<events::OperatorAnnounced>()[0].name, "(nom non communiqué)");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], keys[0]->fingerprint());
    EXPECT_FALSE(questions[0].identityAttested) << "a computer without identity";
    // captures.made lists the capture sessions created, so an empty list means none was even set
    // up before the grant.
    EXPECT_TRUE(captures.made->empty()) << "nothing is captured before consent";

    // question() gives the id of the pending consent question; every answer is keyed by that id.
    runtime->grantConsent(question());
    settle();
    EXPECT_EQ(eventNames().back(), "captureStarted");
    ASSERT_EQ(captures.made->size(), 1u);
    EXPECT_TRUE(captures[0].running);
    // A second answer says so again and changes nothing else.
    runtime->grantConsent(question());
    settle();
    // The second grant repeats SharingStarted but creates no second capture.
    EXPECT_EQ(eventsOf<events::SharingStarted>().size(), 2u);
    EXPECT_EQ(captures.made->size(), 1u);
}

// With no consent handler installed, the runtime has no one to ask, so it reports
// ConsentInterfaceMissing with the peer's fingerprint.
TEST_F(RuntimeHarness, WithoutAConsentHandlerTheApplicationIsToldItHasNone) {
    build();
    runtime->setOnConsentRequested(nullptr);
    startAndAnnounce();
    announcePeer(0);
    auto missing = eventsOf<events::ConsentInterfaceMissing>();
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].fingerprint, keys[0]->fingerprint());
}

// Each negative answer closes the relay connection with its own code and reason: refusal gives
// 4403 fingerprint_rejected, declining sharing gives 4002 client_closed, and a timeout gives 4408
// session_expired. All three end with exactly one failed SessionEnded, exit code 1 and no capture
// created.
TEST_F(RuntimeHarness, ConsentAnswersEndTheSessionWithTheirCloseCodes) {
    struct Case {
        const char* name;
        std::function<void(AgentRuntime&, std::uint64_t)> answer;
        CloseCode code;
        const char* reason;
        const char* event;
    };
    for (const auto& c : std::vector<Case>{
             {"refused", [](AgentRuntime& r, std::uint64_t q) { r.refuseConsent(q); }, 4403, "fingerprint_rejected",
              "fingerprintRefused"},
             {"sharing declined", [](AgentRuntime& r, std::uint64_t q) { r.declineSharing(q); }, 4002, "client_closed",
              "sessionEnded"},
             {"timed out", [](AgentRuntime& r, std::uint64_t q) { r.consentTimedOut(q); }, 4408, "session_expired",
              "consentTimedOut"}}) {
        SCOPED_TRACE(c.name);
        RuntimeHost h;
        h.build();
        h.startAndAnnounce();
        h.announcePeer(0);
        c.answer(*h.runtime, h.question());
        h.settle();
        auto ending = h.transport(0).ending();
        ASSERT_TRUE(ending);
        EXPECT_EQ(ending->code, c.code);
        EXPECT_EQ(ending->reason, c.reason);
        auto names = h.eventNames();
        // The answer's own event must appear somewhere among the events, not at a fixed position.
        EXPECT_NE(std::find(names.begin(), names.end(), c.event), names.end());
        auto ended = h.eventsOf<events::SessionEnded>();
        ASSERT_EQ(ended.size(), 1u);
        EXPECT_TRUE(ended[0].failed);
        // waitFor with zero time returns true only because the runtime has already finished.
        EXPECT_TRUE(h.runtime->waitFor(0s));
        EXPECT_EQ(h.runtime->exitCode(), 1);
        EXPECT_TRUE(h.captures.made->empty());
        // After the end, an answer is only reported.
        h.takeEvents();
        h.runtime->grantConsent(h.question());
        EXPECT_EQ(h.eventNames(), (std::vector<std::string>{"consentAnsweredAfterClose"}));
    }
}

// A forced session skips consent and starts only on a host enrolled with the right to it. In every
// other case it is refused: the connection closes with 4400 protocol_error, the exit code is 1,
// and the event says whether the host was enrolled.
TEST_F(RuntimeHarness, AForcedSessionStartsOnlyWhereTheEnrolmentAllowsIt) {
    struct Case {
        const char* name;
        std::function<void(RuntimeHost&)> prepare;
        bool started;
        bool enrolled;
    };
    for (const auto& c : std::vector<Case>{{"allowed", [](RuntimeHost& h) { h.enrol(true); }, true, true},
                                           {"enrolled without the right", [](RuntimeHost& h) { h.enrol(false); }, false, true},
                                           {"not enrolled", [](RuntimeHost& h) { h.unenrolledIdentity(); }, false, false},
                                           {"no identity", [](RuntimeHost&) {}, false, false}}) {
        SCOPED_TRACE(c.name);
        RuntimeHost h;
        c.prepare(h);
        h.build();
        h.startAndAnnounce();
        // The reason has a leading space, a control character and a trailing space; both events
        // carry it trimmed to the bare text.
        h.announcePeer(0, {.forced = true, .reason = std::string(" \x07Mise à jour urgente ")});
        // This holds in both branches: even a refused forced session asks no consent.
        EXPECT_TRUE(h.asked.empty()) << "a forced session asks nothing";
        if (c.started) {
            auto started = h.eventsOf<events::ForcedSessionStarted>();
            ASSERT_EQ(started.size(), 1u);
            EXPECT_EQ(started[0].operatorName, "Claire Technicienne");
            EXPECT_EQ(started[0].reason, "Mise à jour urgente");
            ASSERT_EQ(h.captures.made->size(), 1u);
            // The tunnel records the consent as forced, not as granted.
            EXPECT_EQ(h.runtime->tunnel()->consent(), AidraTunnel::Consent::forced);
        } else {
            auto refused = h.eventsOf<events::ForcedSessionRefused>();
            ASSERT_EQ(refused.size(), 1u);
            EXPECT_EQ(refused[0].enrolled, c.enrolled);
            EXPECT_EQ(refused[0].reason, "Mise à jour urgente");
            auto ending = h.transport(0).ending();
            ASSERT_TRUE(ending);
            EXPECT_EQ(ending->code, 4400);
            EXPECT_EQ(ending->reason, "protocol_error");
            EXPECT_TRUE(h.captures.made->empty());
            EXPECT_EQ(h.runtime->exitCode(), 1);
        }
    }
}

// A stop ends the session at once, and again when the tunnel reports its close, so SessionEnded
// comes twice, both normal and neither failed. The held key is released once, capture stops once,
// and the exit code is 0 with no close cause.
TEST_F(RuntimeHarness, StopEndsAtOnceAndAgainFromTheTunnelWithExitCodeZero) {
    build();
    share();
    // A key is pressed and never released, so restoring the machine has exactly one key to let go.
    sendSealed(MsgType::key, KeyEvent{true, {}, "KeyA"}.encoded());
    runtime->stop();
    settle();
    auto ended = eventsOf<events::SessionEnded>();
    ASSERT_EQ(ended.size(), 2u);
    for (const auto& e : ended) {
        EXPECT_FALSE(e.failed);
        EXPECT_EQ(e.cause.ending()->kind(), SessionEnding::Kind::normal);
    }
    auto restored = eventsOf<events::MachineRestored>();
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_EQ(restored[0].releasedKeys, 1);
    EXPECT_EQ(captures[0].stops, 1);
    EXPECT_TRUE(runtime->waitFor(0s));
    EXPECT_EQ(runtime->exitCode(), 0);
    EXPECT_FALSE(runtime->closeCause());
    // The transport ending is marked cancelled because the local side closed it.
    EXPECT_TRUE(transport(0).ending()->cancelled);
}

// Without reconnection, an operator close (4001 operator_closed) ends the session as failed with
// exit code 1 and stops capture once.
TEST_F(RuntimeHarness, AnOperatorsCloseEndsAHostThatDoesNotReconnect) {
    build();
    share();
    // The extra settle makes sure sharing is fully running before the transport fails.
    settle();
    transport(0).fail(4001, "operator_closed");
    settle();
    auto ended = eventsOf<events::SessionEnded>();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].cause.ending()->kind(), SessionEnding::Kind::closedByOperator);
    EXPECT_TRUE(ended[0].failed);
    EXPECT_EQ(runtime->exitCode(), 1);
    EXPECT_EQ(captures[0].stops, 1);
}

// The relay goes silent while the technician holds Shift: 45 s after its last message the
// link is lost, Shift is released, and the person reads that the connection was lost.
TEST_F(RuntimeHarness, ASilentRelayEndsTheSessionAndReleasesWhatTheTechnicianHeld) {
    build();
    share();
    sendSealed(MsgType::key, KeyEvent{true, KeyEvent::shift, "ShiftLeft"}.encoded());
    // Taking the posted key-down empties the poster, so the later events() call holds only what
    // the restore posts.
    ASSERT_EQ(poster->take().size(), 1u);
    // One millisecond short of the limit nothing has ended; the final millisecond crosses it.
    ex->advance(linkSilenceLimit - 1ms);
    EXPECT_TRUE(eventsOf<events::SessionEnded>().empty());
    ex->advance(1ms);
    auto ended = eventsOf<events::SessionEnded>();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].cause.ending()->kind(), SessionEnding::Kind::networkLost);
    EXPECT_TRUE(ended[0].failed);
    EXPECT_EQ(SessionEventText::lines(ended[0]).at(0),
              "La connexion à Internet a été perdue, la séance est arrêtée. Vérifiez votre connexion, puis rappelez "
              "votre interlocuteur pour recommencer.");
    auto restored = eventsOf<events::MachineRestored>();
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_EQ(restored[0].releasedKeys, 1);
    const auto released = poster->events();
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].type, InputEvent::Type::keyUp);
    EXPECT_EQ(released[0].keyCode, 56);  // ShiftLeft
    // A silence timeout closes the transport as abnormal, unlike the cancelled close of a stop.
    EXPECT_TRUE(transport(0).ending()->abnormal);
    EXPECT_EQ(runtime->exitCode(), 1);
    EXPECT_EQ(captures[0].stops, 1);
}

// A host that reconnects on its own scheduler, driven by the test.
struct ReconnectingHost : RuntimeHarness {
    // Sets up an enrolled host whose reconnection runs on the test executor ex with a 1 s first
    // delay and no jitter, so ex->advance decides exactly when retries happen. Setup leaves
    // connection 0 started, its peer announced and consent pending.
    void SetUp() override {
        enrol(false);
        auto config = configuration();
        config.reconnection = AgentRuntime::Reconnection::custom(std::make_shared<SystemRetryScheduler>(ex),
                                                                 Backoff{1s, 60s, 2, Backoff::noJitter});
        build(std::move(config));
        startAndAnnounce();
        announcePeer(0);
    }
    // The relay closes connection 0 as the operator; connection 1 is announced.
    void loseAndReconnect() {
        transport(0).fail(4001, "operator_closed");
        settle();
        // Advancing by the 1 s first delay makes the runtime reconnect; the relay then announces
        // session 1 and its peer.
        ex->advance(1s);
        announceSession(1);
        announcePeer(1);
    }
};

// On a reconnecting host an operator close becomes LinkLost, with a 1 s retry on attempt 1 and no
// SessionEnded. The new connection sends a new hello with a fresh session key and a host
// attestation, reports linkRestored then enrolledHostWaiting, and asks consent again.
TEST_F(ReconnectingHost, AnOperatorsCloseIsALinkLossThenANewHello) {
    loseAndReconnect();
    auto lost = eventsOf<events::LinkLost>();
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].cause.ending()->kind(), SessionEnding::Kind::closedByOperator);
    EXPECT_EQ(lost[0].retryIn, Seconds(1));
    EXPECT_EQ(lost[0].attempt, 1);
    // Each connection uses its own session key.
    EXPECT_NE(hello(1).pubkey, hello(0).pubkey);
    EXPECT_TRUE(hello(1).host);
    auto names = eventNames();
    const auto restored = std::find(names.begin(), names.end(), "linkRestored");
    ASSERT_NE(restored, names.end());
    // The waiting event must come immediately after linkRestored.
    EXPECT_EQ(*(restored + 1), "enrolledHostWaiting");
    EXPECT_TRUE(eventsOf<events::SessionEnded>().empty());
    EXPECT_EQ(asked.size(), 2u);
}

// On a host that reconnects, a silent relay is a link loss like a broken connection: the
// machine is restored, the person is told, and a new connection is tried.
TEST_F(ReconnectingHost, ASilentRelayIsALinkLossThenANewConnection) {
    // Sharing is granted first so that there is a held key to release when the link is lost.
    runtime->grantConsent(question());
    settle();
    sendSealed(MsgType::key, KeyEvent{true, KeyEvent::shift, "ShiftLeft"}.encoded());
    poster->take();
    // Advancing by the whole silence limit at once is enough to cross it.
    ex->advance(linkSilenceLimit);
    auto lost = eventsOf<events::LinkLost>();
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].cause.ending()->kind(), SessionEnding::Kind::networkLost);
    EXPECT_EQ(shownLines(SessionEventText::lines(lost[0])).at(0),
              "Connexion interrompue (lien réseau perdu). Nouvel essai dans 1,0 s (tentative 1).");
    // The held Shift is released, and exactly one event is posted: the key-up.
    EXPECT_EQ(eventsOf<events::MachineRestored>().at(0).releasedKeys, 1);
    EXPECT_EQ(poster->events().size(), 1u);
    EXPECT_TRUE(eventsOf<events::SessionEnded>().empty());
    // Advancing by the 1 s retry delay makes the host send the hello of connection 1.
    ex->advance(1s);
    EXPECT_TRUE(hello(1).host);
}

// Answers to connection 0's question reach nothing on connection 1, whether they come before or
// after connection 1 asks its own question. Only an answer to the new question grants consent and
// starts capture.
TEST_F(ReconnectingHost, AnAnswerForTheLostConnectionChangesNothingOnTheNewOne) {
    const std::uint64_t first = question();
    // Unlike the host without identity in the consent test, an enrolled host's question is marked
    // attested.
    EXPECT_TRUE(questions[0].identityAttested) << "an enrolled host";
    transport(0).fail(4001, "operator_closed");
    settle();
    ex->advance(1s);
    announceSession(1);
    // The person answers the question of connection 0 only now: nothing reaches connection 1,
    // before its own question and after it.
    auto lateAnswers = [&] {
        // Events are cleared so the emptiness check covers only these four late answers.
        takeEvents();
        runtime->grantConsent(first);
        runtime->refuseConsent(first);
        runtime->declineSharing(first);
        runtime->consentTimedOut(first);
        settle();
        EXPECT_TRUE(events().empty());
        // Consent on the current tunnel stays pending, and the new transport is not closed.
        EXPECT_EQ(runtime->tunnel()->consent(), AidraTunnel::Consent::pending);
        EXPECT_FALSE(transport(1).ending());
    };
    lateAnswers();
    announcePeer(1);
    ASSERT_EQ(questions.size(), 2u);
    // The new question has its own id, which is why the old id matches nothing.
    EXPECT_NE(question(), first);
    lateAnswers();
    EXPECT_TRUE(captures.made->empty());
    runtime->grantConsent(question());
    settle();
    EXPECT_EQ(runtime->tunnel()->consent(), AidraTunnel::Consent::granted);
    EXPECT_EQ(captures.made->size(), 1u);
}

// Chat throws until consent is granted and the console's stats say it takes collaboration. After
// that, 30 messages go, the 31st throws unavailable, and after 10 s another one goes. Turning
// collaboration off makes sending throw again.
TEST_F(RuntimeHarness, ChatNeedsSharingAndTheTechniciansSideAndKeepsToItsBudget) {
    build();
    startAndAnnounce();
    announcePeer(0);
    EXPECT_THROW(runtime->sendChat("Bonjour"), CollaborationError) << "before consent";
    runtime->grantConsent(question());
    settle();
    EXPECT_THROW(runtime->sendChat("Bonjour"), CollaborationError) << "the console has not said it takes chat";
    // A stats message whose last flag is true is what raises CollaborationAvailable here.
    sendSealed(MsgType::stats, ProtoJSON::encode(StatsPayload::make(0, 0, 0, 0, 0, true)));
    EXPECT_EQ(eventsOf<events::CollaborationAvailable>().size(), 1u);
    EXPECT_TRUE(runtime->peerSupportsCollaboration());
    // Draining the frames sent so far means the later count covers only chat frames.
    received();

    // These 30 sends fill the budget, and none of them throws.
    for (int i = 0; i < 30; ++i) runtime->sendChat("message " + std::to_string(i));
    try {
        runtime->sendChat("un de trop");
        ADD_FAILURE() << "the 31st message went";
    } catch (const CollaborationError& e) {
        EXPECT_EQ(e.kind(), CollaborationError::Kind::unavailable);
    }
    EXPECT_THROW(runtime->sendChat("\x01"), CollaborationError);  // invalid before the budget
    auto frames = received();
    ASSERT_EQ(frames.size(), 30u);
    // Each frame decodes as a chat message with the text as sent and a lowercase UUID as its id.
    const auto first = CollaborationMessage::decode(frames[0].payload);
    EXPECT_EQ(first.kind, "chat");
    EXPECT_EQ(first.text, "message 0");
    EXPECT_TRUE(isLowercaseUUID(first.id));

    // After 10 s the budget allows a message again, and sendChat returns the message it sent.
    ex->advance(10s);
    EXPECT_EQ(runtime->sendChat("plus tard").text, "plus tard");
    runtime->setCollaborationEnabled(false);
    EXPECT_THROW(runtime->sendChat("coupé"), CollaborationError);
}

// Clipboard text is refused with sessionNotSharing until consent. Once sharing, it goes as one
// clipboard frame, and a receipt is reported only when it matches the text sent, and only once.
TEST_F(RuntimeHarness, ClipboardTextGoesOnlyWhileSharingAndItsReceiptIsMatched) {
    build();
    startAndAnnounce();
    announcePeer(0);
    board->userCopiesText("mot de passe du Wi-Fi");
    try {
        runtime->sendClipboard();
        ADD_FAILURE() << "sent before sharing";
    } catch (const ClipboardTransferError& e) {
        EXPECT_EQ(e.kind(), ClipboardTransferError::Kind::sessionNotSharing);
    }
    runtime->grantConsent(question());
    settle();
    received();
    // The return value is the byte length: "mot de passe du Wi-Fi" is 21 bytes.
    EXPECT_EQ(runtime->sendClipboard(), 21);
    auto frames = received();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].msgType, MsgType::clipboard);
    EXPECT_EQ(stringOf(frames[0].payload), "mot de passe du Wi-Fi");

    // The receipt's second argument is its accepted flag. This receipt is for other text and is
    // accepted, yet it must produce no event.
    const auto other = ClipboardReceipt::forText(bytesOf("autre chose"), true);
    sendSealed(MsgType::clipboardAck, other.wireBytes());
    EXPECT_TRUE(eventsOf<events::ClipboardReceiptReceived>().empty());
    const auto mine = ClipboardReceipt::forText(frames[0].payload, false);
    sendSealed(MsgType::clipboardAck, mine.wireBytes());
    // Sending the same receipt twice yields one event, so the duplicate is dropped.
    sendSealed(MsgType::clipboardAck, mine.wireBytes());
    auto receipts = eventsOf<events::ClipboardReceiptReceived>();
    ASSERT_EQ(receipts.size(), 1u);
    // The reported flag is the receipt's own false, not a default.
    EXPECT_FALSE(receipts[0].accepted);

    // An empty clipboard gives nothing to send, so the call throws.
    board->userCopiesText("");
    EXPECT_THROW(runtime->sendClipboard(), ClipboardTransferError);
}

// SessionCause::of turns a fault into the ending it stands for, or keeps a media failure as
// itself. No fault is a normal end, and a 4001 close is closedByOperator. A 1006 close without
// reason, or an unrecognised fault, is unknown. A bad peer key or a replayed sequence is
// securityRefused, and a transport failure is networkLost.
TEST(SessionCause, TheCauseIsTheReadableErrorItselfOrTheEndingItStandsFor) {
    const MediaUnavailable media(MediaUnavailable::Kind::capture, "flux de capture en échec : x");
    struct Case {
        std::optional<TunnelFault> fault;
        std::optional<SessionEnding::Kind> ending;  // none: the media failure
    };
    for (const auto& c : std::vector<Case>{
             {std::nullopt, SessionEnding::Kind::normal},
             {media, std::nullopt},
             {SessionEnding::of(SessionEnding::Kind::consentTimedOut), SessionEnding::Kind::consentTimedOut},
             {TunnelError::closed(4001, "operator_closed"), SessionEnding::Kind::closedByOperator},
             {TunnelError::closed(1006, std::nullopt), SessionEnding::Kind::unknown},
             {TunnelError::peerKeyInvalid(), SessionEnding::Kind::securityRefused},
             {ProtoError::replayedSequence(3, 4), SessionEnding::Kind::securityRefused},
             {TransportFailure{"réseau", true}, SessionEnding::Kind::networkLost},
             {TunnelFault::Other{"attestation impossible"}, SessionEnding::Kind::unknown},
         }) {
        const SessionCause cause = SessionCause::of(c.fault);
        if (c.ending) {
            // The fault's description, or "none", identifies the failing case.
            ASSERT_TRUE(cause.ending()) << (c.fault ? c.fault->description() : "none");
            EXPECT_EQ(cause.ending()->kind(), *c.ending);
        } else {
            ASSERT_TRUE(cause.media());
            // For a media failure, the cause gives the media error's own client message and log
            // description.
            EXPECT_EQ(cause.clientMessage(true), media.clientMessage());
            EXPECT_EQ(cause.logDescription(), media.logDescription());
        }
    }
    // The person at an enrolled host reads the advice for enrolled hosts.
    const SessionCause expired = SessionEnding::of(SessionEnding::Kind::expired);
    // The expired message differs depending on whether the host is enrolled; called with no
    // argument, it gives the not-enrolled text.
    EXPECT_NE(expired.clientMessage(true), expired.clientMessage(false));
    EXPECT_EQ(expired.clientMessage(), expired.clientMessage(false));
}

}  // namespace
}  // namespace aidra::testing
