// What a viewer session does with every received frame: protocol violations, junk, pings,
// the peer announcement and the host's identity, the host's clipboard, collaboration and
// statistics.
#include "console/viewer/HostVerification.hpp"
#include "core/identity/HostIdentity.hpp"
#include "core/secrets/FailingSecretStore.hpp"
#include "core/secrets/InMemorySecretStore.hpp"
#include "core/session/ClipboardReceipt.hpp"
#include "viewer/ViewerSessionHarness.hpp"

using namespace aidra;
using namespace aidra::testing;
using namespace std::chrono_literals;

namespace {

class ViewerSessionInbound : public ViewerSessionHarness {
protected:
    // The connection was closed with 4400 "protocol_error" and the ending is that violation.
    void expectViolation(const ViewerEnding& ending) {
        // The last log line must carry the ending's own message, so each violation is both
        // reported to observers and written to the log.
        EXPECT_EQ(rec->ending(), ending);
        ASSERT_TRUE(transport->ending());
        EXPECT_EQ(transport->ending()->code, 4400);
        EXPECT_EQ(transport->ending()->reason, "protocol_error");
        EXPECT_EQ(rec->logs.back(), ending.message);
    }
};

// Each case starts from fresh fakes through reset(). Live cases pass the peer and media config
// before the bad frame; the others stop right after the grant. The boolean given to each expected
// ending differs between those two groups.
TEST_F(ViewerSessionInbound, ProtocolViolationsCloseWith4400AndTheirOwnEnding) {
    using Setup = std::function<void(ViewerSessionInbound&)>;
    struct Case {
        const char* name;
        bool live;
        Setup frames;
        ViewerEnding expected;
    };
    // One key-frame sample reused by every sealed case; its content is irrelevant as long as it
    // seals into a valid frame.
    const Bytes video = VideoSample::encoded(1, true, Bytes{1, 2, 3});
    const std::vector<Case> cases{
        {"sealed before the peer", false,
         [&](ViewerSessionInbound& t) {
             const Frame f = t.sealedFromHost(MsgType::video, video);
             t.deliver(f.msgType, f.flags, f.payload);
         },
         ViewerEnding::protocolViolation("trame chiffrée avant l’appariement", true)},
        {"replayed video", true,
         [&](ViewerSessionInbound& t) {
             const Frame f = t.sealedFromHost(MsgType::video, video);
             t.deliver(f.msgType, f.flags, f.payload);
             // The identical sealed frame goes in twice: the first is taken, and the second ends
             // the session as replayed even though it still authenticates.
             t.deliver(f.msgType, f.flags, f.payload);
         },
         ViewerEnding::protocolViolation("trame rejouée (video)", false)},
        {"altered payload", true,
         [&](ViewerSessionInbound& t) {
             Frame f = t.sealedFromHost(MsgType::video, video);
             // Flipping one bit inside the sealed payload makes opening it fail, which gets its
             // own authentication ending rather than a generic violation.
             f.payload[12] ^= 0x40;
             t.deliver(f.msgType, f.flags, f.payload);
         },
         ViewerEnding::authenticationFailed(false)},
        {"unknown type byte", false, [](ViewerSessionInbound& t) { t.deliverRaw(Bytes{0x7E, 0, 0, 0, 0, 0, 0, 0}); },
         ViewerEnding::protocolViolation("trame mal cadrée : " + ProtoError::badType(0x7E).description(), true)},
        {"second peer", true, [](ViewerSessionInbound& t) { t.announce(); },
         ViewerEnding::protocolViolation("second PEER sur la même connexion", false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        if (c.live) goLive();
        else connect();
        c.frames(*this);
        expectViolation(c.expected);
        // finished must be exactly one, so a violation reports its ending once only.
        EXPECT_EQ(rec->finished, 1);
    }
}

// The announced session id is matched to the grant's without regard to case but must still be a
// UUID, and the key must be exactly the grant's host key.
TEST_F(ViewerSessionInbound, ThePeerMustMatchTheGrant) {
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> change;
        bool accepted;
    };
    const std::vector<Case> cases{
        {"session id in upper case", [](auto& j) { j["session_id"] = "2B0E6A3C-5D1F-4E8A-9C7B-3F2A1D0E9C8B"; }, true},
        {"another session id", [](auto& j) { j["session_id"] = "2b0e6a3c-5d1f-4e8a-9c7b-3f2a1d0e9c8c"; }, false},
        {"session id no UUID", [](auto& j) { j["session_id"] = "session"; }, false},
        {"key differing by one byte",
         [this](auto& j) {
             Bytes k = hostKeypair.publicKeyRaw();
             // Flips the lowest bit of the last byte, the smallest change that can still be
             // detected.
             k[31] ^= 1;
             j["pubkey"] = Base64URL::encode(k);
         },
         false},
        {"key unreadable", [](auto& j) { j["pubkey"] = "!!"; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        connect();
        auto peer = peerJSON();
        c.change(peer);
        announce(peer);
        if (c.accepted) EXPECT_TRUE(rec->phases.back() == SessionPhase::awaitingConsent());
        else expectViolation(ViewerEnding::announcedKeyMismatch());
    }
    reset();
    connect();
    // A peer whose required fields are unreadable is a protocol violation of its own, distinct
    // from a key mismatch.
    announce(nlohmann::json{{"session_id", 3}});
    expectViolation(ViewerEnding::protocolViolation("PEER illisible", true));
}

TEST_F(ViewerSessionInbound, ThePeersNameDisplaysAndProviderAreBoundedAndCleaned) {
    connect(SessionKind::enrolled(kHostID, true));
    auto peer = peerJSON();
    // 100 letters plus a right-to-left override: the expected name is exactly 64 letters, so the
    // name is cut to 64 and the override dropped.
    peer["operator"] = std::string(100, 'a') + "\u202E";
    nlohmann::json displays = nlohmann::json::array();
    // Twenty displays: index 1 gets id -1 and index 2 gets id 256, both out of range, and every
    // name carries a terminal escape and an override character.
    for (int i = 0; i < 20; ++i)
        displays.push_back({{"id", i == 1 ? -1 : (i == 2 ? 256 : i)}, {"w", 10}, {"h", 10}, {"scale", 1},
                            {"name", "\x1b[31mÉcran\u202E " + std::to_string(i)}});
    peer["displays"] = displays;
    peer["provider"] = {{"name", "Atelier\u200B\x07 Nord"}, {"support_email", "aide@atelier.test"}, {"support_url", "https://atelier.test"}};
    announce(peer);
    ASSERT_EQ(rec->peers.size(), 1u);
    EXPECT_EQ(rec->peers[0].first, std::string(64, 'a'));
    EXPECT_TRUE(rec->peers[0].second);  // forced by the session's kind
    ASSERT_EQ(rec->displays[0].size(), 14u);  // the first 16, less ids -1 and 256
    EXPECT_EQ(rec->displays[0][0].id, 0);
    // After 0, ids 1 and 2 are gone, so the second entry kept is id 3; the list runs 0, 3, 4 … 15.
    EXPECT_EQ(rec->displays[0][1].id, 3);
    // Both the whole escape run, parameters included, and the override character are removed from
    // the name.
    EXPECT_EQ(rec->displays[0][0].name, "Écran 0");
    ASSERT_TRUE(rec->providers[0]);
    // The zero-width space and the bell character vanish, leaving the visible words and their
    // single space.
    EXPECT_EQ(rec->providers[0]->name, "Atelier Nord");

    reset();
    connect();
    peer = peerJSON();
    peer.erase("operator");
    peer.erase("displays");
    announce(peer);
    // A missing operator gives a placeholder name, and a plain code session is not forced; missing
    // displays give an empty list, not an absent one.
    EXPECT_EQ(rec->peers[0], (std::pair<std::string, bool>{"(nom non communiqué)", false}));
    EXPECT_TRUE(rec->displays[0].empty());
    EXPECT_FALSE(rec->providers[0]);
}

// An enrolled host proves its identity with an attestation signed by the core's host side.
class ViewerSessionVerification : public ViewerSessionInbound {
protected:
    // Two separate stores: one holds the host's enrolled identity, the other is the viewer's
    // keychain behind the pins.
    std::shared_ptr<InMemorySecretStore> hostStore = std::make_shared<InMemorySecretStore>();
    HostIdentity host{hostStore};
    std::shared_ptr<InMemorySecretStore> keychain = std::make_shared<InMemorySecretStore>();
    std::shared_ptr<PinStore> pins = std::make_shared<PinStore>(keychain);

    // Enrolment must come first so that publicKey() and attestation() exist for every test.
    void SetUp() override { host.enrol(kHostID, std::nullopt, std::nullopt, "Mac de l’accueil", true); }
    void announceAttested() {
        auto peer = peerJSON();
        // The attestation covers the host's session key and goes through ProtoJSON, so the session
        // sees exactly the wire form.
        peer["host"] = ProtoJSON::parse(ProtoJSON::encode(host.attestation(hostKeypair.publicKeyRaw())));
        announce(peer);
    }
};

TEST_F(ViewerSessionVerification, APinnedHostIsVerifiedAndGoesOn) {
    // Pins the enrolled identity key under this host id, so the attestation matches.
    pins->pin(*host.publicKey(), kHostID);
    connect(SessionKind::enrolled(kHostID, false), pins);
    announceAttested();
    EXPECT_EQ(rec->verdicts, std::vector<HostVerdict>{HostVerdict::verified()});
    EXPECT_EQ(rec->logs, std::vector<std::string>{"Identité du poste vérifiée contre la clé épinglée sur ce Mac."});
    EXPECT_TRUE(rec->phases.back() == SessionPhase::awaitingConsent());
}

TEST_F(ViewerSessionVerification, ADivergentHostIsStoppedBeforeConsentWith1000) {
    // A pin holding a different 32-byte key yields a divergent verdict: a normal 1000 close
    // without a reason, and consent is never reached.
    pins->pin(Bytes(32, 9), kHostID);
    connect(SessionKind::enrolled(kHostID, false), pins);
    announceAttested();
    EXPECT_EQ(rec->count("phase:awaitingConsent"), 0u);
    EXPECT_EQ(rec->logs.front(), "⚠ identité du poste non vérifiée : divergent");
    EXPECT_EQ(rec->ending(), ViewerEnding::hostIdentity(HostVerdict::divergent()));
    ASSERT_TRUE(transport->ending());
    EXPECT_EQ(transport->ending()->code, 1000);
    EXPECT_FALSE(transport->ending()->reason);
    // The verdict reaches the observers before the end.
    const auto verdictAt = std::find(rec->events.begin(), rec->events.end(), "verdict:divergent");
    EXPECT_LT(verdictAt, std::find(rec->events.begin(), rec->events.end(), "phase:ended"));
    // Nothing sent after the announcement asks for a key frame, so no video is requested from an
    // unverified host.
    for (const auto& f : sent()) EXPECT_NE(f.msgType, MsgType::reqKeyframe);
}

TEST_F(ViewerSessionVerification, AnUnreadableKeychainIsLoggedAndNeverVerifies) {
    // Reading the keychain throws: the verdict becomes unknown and two warnings are logged, yet
    // unlike divergence the session goes on to consent.
    pins = std::make_shared<PinStore>(std::make_shared<FailingSecretStore>(std::runtime_error("trousseau verrouillé")));
    connect(SessionKind::enrolled(kHostID, false), pins);
    announceAttested();
    EXPECT_EQ(rec->verdicts, std::vector<HostVerdict>{HostVerdict::unknown()});
    EXPECT_EQ(rec->logs, (std::vector<std::string>{
                             "⚠ trousseau illisible pour ce poste : son identité ne peut pas être vérifiée (trousseau "
                             "verrouillé).",
                             "⚠ identité du poste non vérifiée : unknown"}));
    EXPECT_TRUE(rec->phases.back() == SessionPhase::awaitingConsent());
}

TEST_F(ViewerSessionInbound, UselessFramesAreLoggedFiveTimesSummarisedThenEndTheSessionAtSixtyFive) {
    connect();
    announce();
    const std::size_t logsBefore = rec->logs.size();
    // A plaintext hello is not expected after the peer, so each counts as a useless frame: five
    // logged one by one, then a single summary line, six in all.
    for (int i = 1; i <= 64; ++i) deliver(MsgType::hello, 0, bytesOf("{}"));
    ASSERT_EQ(rec->logs.size(), logsBefore + 6);
    EXPECT_EQ(rec->logs[logsBefore], "Trame ignorée : trame en clair inattendue (hello).");
    EXPECT_EQ(rec->logs.back(), "D’autres trames inutiles arrivent : elles ne sont plus journalisées une à une.");
    EXPECT_FALSE(rec->phases.back().isEnded());
    // The 65th useless frame is a text message, showing that text messages draw on the same count
    // and that crossing it ends the session.
    transport->deliver(TunnelInbound::text());
    run();
    expectViolation(ViewerEnding::protocolViolation("trop de trames inutiles (65)", true));
}

TEST_F(ViewerSessionInbound, JunkReasonsOfEachKind) {
    goLive();
    ex->advance(1s);  // a first statistics tick
    // Counted after the tick, so only the five frames' lines below are compared.
    const std::size_t first = rec->logs.size();
    deliver(MsgType::ping, 0, Bytes(7, 0));
    deliverSealed(MsgType::pointer, Bytes(10, 0));
    deliverSealed(MsgType::clipboardAck, ClipboardReceipt::forText(bytesOf("x"), true).wireBytes());
    deliverSealed(MsgType::video, Bytes(9, 0));
    deliverSealed(MsgType::mediaConfig, bytesOf("{}"));
    const std::vector<std::string> lines(rec->logs.begin() + static_cast<std::ptrdiff_t>(first), rec->logs.end());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Trame ignorée : PING hors gabarit (7 octets, 8 attendus).",
                         "Trame ignorée : trame chiffrée inattendue (pointer).",
                         "Trame ignorée : accusé de presse-papiers inattendu.",
                         "Trame ignorée : image illisible.",
                         "Trame ignorée : configuration vidéo illisible.",
                     }));
}

TEST_F(ViewerSessionInbound, PingsAreAnsweredAndPongsMeasureTheRoundTrip) {
    connect();
    announce();
    // A ping with value 0 goes out right after the announcement, before any clock tick.
    ASSERT_EQ(sentOf(MsgType::ping), std::vector<Frame>{Heartbeat::ping(0)});
    deliver(MsgType::ping, 0, Heartbeat::ping(0x0102030405060708).payload);
    // An incoming ping is answered with a pong carrying the same value.
    EXPECT_EQ(sentOf(MsgType::ping), std::vector<Frame>{Heartbeat::pong(0x0102030405060708)});

    ex->advance(std::chrono::microseconds(2'345'600));
    // The pong for ping 0 arrives 2,345,600 µs after it was sent; rounded to milliseconds this
    // gives the 2346 ms checked below.
    deliver(MsgType::ping, Heartbeat::pongFlag, Heartbeat::pong(0).payload);
    deliver(MsgType::ping, Heartbeat::pongFlag, Heartbeat::pong(77).payload);  // never sent: nothing changes
    // 2,345,600 + 654,400 µs makes exactly 3 s, when the statistics tick reports the measured
    // round trip.
    ex->advance(std::chrono::microseconds(654'400));  // the 3 s tick
    ASSERT_FALSE(rec->stats.empty());
    EXPECT_EQ(rec->stats.back().rttMS, 2346);
    ex->advance(12s);  // 15 s after the announcement, the clock's first ping
    EXPECT_EQ(sentOf(MsgType::ping), std::vector<Frame>{Heartbeat::ping(1)});
}

TEST_F(ViewerSessionInbound, TheHostsClipboardIsTakenWhileLiveAndReceiptsWaitForItsSupport) {
    connect();
    announce();
    // Before the media config the session is not live, so the host's clipboard is refused and
    // logged.
    deliverSealed(MsgType::clipboard, bytesOf("trop tôt"));
    EXPECT_EQ(rec->logs.back(), "Trame ignorée : presse-papiers avant l’accord du client.");
    deliverJSON(MsgType::mediaConfig, mediaConfig());
    sent();

    deliverSealed(MsgType::clipboard, bytesOf("premier"));
    // One byte over clipboardLimit: refused and logged, and the earlier accepted text stays the
    // only one taken.
    deliverSealed(MsgType::clipboard, Bytes(ViewerSession::clipboardLimit + 1, 'a'));
    EXPECT_EQ(rec->remoteClipboards, std::vector<std::string>{"premier"});
    EXPECT_EQ(rec->logs.back(), "Presse-papiers du poste ignoré : texte vide, invalide ou supérieur à 256 Kio.");
    EXPECT_TRUE(sentOf(MsgType::clipboardAck).empty());  // the host did not declare receipts yet

    // Once the host declares clipboard_ack, only a receipt for the latest clipboard goes out, the
    // refused one, marked not accepted.
    hostStats(false, true);  // only the latest receipt goes
    auto acks = sentOf(MsgType::clipboardAck);
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_EQ(ClipboardReceipt::fromWire(acks[0].payload),
              ClipboardReceipt::forText(Bytes(ViewerSession::clipboardLimit + 1, 'a'), false));
    // Exactly clipboardLimit bytes is accepted, so the limit is inclusive, and with support now
    // known its receipt goes out at once.
    deliverSealed(MsgType::clipboard, Bytes(ViewerSession::clipboardLimit, 'b'));
    acks = sentOf(MsgType::clipboardAck);
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_TRUE(ClipboardReceipt::fromWire(acks[0].payload).accepted);
    EXPECT_EQ(rec->remoteClipboards.size(), 2u);
}

TEST_F(ViewerSessionInbound, CollaborationNeedsTheRelayAndTheHostAndKeepsItsBudget) {
    goLive();
    const auto chat = CollaborationMessage::chat("Bonjour");
    // Until the host declares collaboration_v1 in its statistics, incoming collaboration messages
    // are dropped without record.
    deliverSealed(MsgType::collaboration, chat.encoded());  // the host has not declared it yet
    EXPECT_TRUE(rec->collaboration.empty());
    hostStats(true, false);
    hostStats(true, false);
    // Two identical declarations report availability only once.
    EXPECT_EQ(rec->available, std::vector<bool>{true});
    sent();

    deliverSealed(MsgType::collaboration, chat.encoded());
    deliverSealed(MsgType::collaboration, CollaborationMessage::marker(1, 10, 10).encoded());
    deliverSealed(MsgType::collaboration, CollaborationMessage::receipt(chat.id, true).encoded());
    // Unreadable collaboration JSON is not recorded but is answered with a receipt marked not
    // accepted, the second receipt checked below.
    deliverSealed(MsgType::collaboration, bytesOf("{\"v\":1}"));
    EXPECT_EQ(rec->collaboration.size(), 2u);  // the chat and the receipt, not the marker
    EXPECT_EQ(rec->collaboration[0], (std::pair<CollaborationMessage, bool>{chat, false}));
    auto receipts = sentOf(MsgType::collaboration);
    ASSERT_EQ(receipts.size(), 2u);
    EXPECT_EQ(CollaborationMessage::decode(receipts[0].payload), CollaborationMessage::receipt(chat.id, true));
    EXPECT_FALSE(*CollaborationMessage::decode(receipts[1].payload).accepted);

    for (int i = 0; i < 30; ++i) deliverSealed(MsgType::collaboration, CollaborationMessage::chat("encore").encoded());
    EXPECT_EQ(rec->collaboration.size(), 29u);  // 30 in the window: three above, 27 of these
    // Ten seconds later the budget has room again, so the rate window lasts no longer than that.
    ex->advance(10s);
    deliverSealed(MsgType::collaboration, CollaborationMessage::chat("plus tard").encoded());
    EXPECT_EQ(rec->collaboration.back().first.text, "plus tard");
}

TEST_F(ViewerSessionInbound, AnIdentityAnnouncementOutsideACeremonyIsRefusedWithoutEnding) {
    goLive();
    // A host identity announcement on a plain code session is logged and refused, but the session
    // stays live.
    deliverJSON(MsgType::hostIdentity, {{"host_id", kHostID}, {"identity", Base64URL::encode(Bytes(32, 1))}});
    EXPECT_EQ(rec->logs.back(), "⚠ annonce d’identité reçue HORS rattachement : ignorée.");
    EXPECT_EQ(rec->announcements, std::vector<HostAnnouncement>{HostAnnouncement::refused("annonce d’identité reçue hors rattachement")});
    EXPECT_TRUE(rec->phases.back().isLive());
}

TEST_F(ViewerSessionInbound, ACeremonyTakesOneWellFormedAnnouncementAndNoMedia) {
    const std::string upper = "6F1C2A3E-0D4B-4C8A-9E21-5B7F3C9D1A20";
    // 32 bytes encode to 43 unpadded base64url characters; only that exact length in the URL-safe
    // alphabet is well formed, so '+' and '/' fail.
    const std::string good = Base64URL::encode(Bytes(32, 1));
    struct Case {
        const char* name;
        std::string identity;
        bool wellFormed;
    };
    const std::vector<Case> cases{
        {"43 characters", good, true},
        {"42 characters", good.substr(0, 42), false},
        {"44 characters", good + "A", false},
        {"a plus sign", "+" + good.substr(1), false},
        {"a slash", good.substr(0, 42) + "/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        connect(SessionKind::ceremony());
        announce();
        EXPECT_TRUE(sent().size() == 1u);  // the ping alone: no key-frame request in a ceremony
        // The host id is sent in upper case yet recorded in lower case, as kHostID.
        deliverJSON(MsgType::hostIdentity, {{"host_id", upper}, {"identity", c.identity}});
        ASSERT_EQ(rec->announcements.size(), 1u);
        if (c.wellFormed) {
            EXPECT_EQ(rec->announcements[0], HostAnnouncement::announced(kHostID, Bytes(32, 1)));
            EXPECT_EQ(rec->logs.back(), "Le poste annonce sa clé d’identité : elle attend la confirmation des quatre mots.");
        } else {
            EXPECT_EQ(rec->announcements[0], HostAnnouncement::refused("annonce d’identité mal formée"));
        }
    }
    // The loop's last case leaves a ceremony with one malformed announcement; media config is
    // still ignored there and the phase stays at consent.
    deliverJSON(MsgType::mediaConfig, mediaConfig());
    EXPECT_EQ(rec->logs.back(), "Trame ignorée : configuration vidéo pendant un rattachement.");
    EXPECT_TRUE(rec->phases.back() == SessionPhase::awaitingConsent());
    // Even though the earlier announcement was refused as malformed, it used up the ceremony's
    // single slot, so this one is a second announcement and ends the session.
    deliverJSON(MsgType::hostIdentity, {{"host_id", kHostID}, {"identity", good}});
    expectViolation(ViewerEnding::protocolViolation("seconde annonce d’identité pendant le même rattachement", true));
    // Closed by the host after its announcement: the ceremony's own text.
    reset();
    connect(SessionKind::ceremony());
    announce();
    deliverJSON(MsgType::hostIdentity, {{"host_id", kHostID}, {"identity", good}});
    // The host closing with 4002 after its announcement yields the ceremony's own ending at info
    // severity, not an error.
    transport->fail(4002, "client_closed");
    run();
    EXPECT_EQ(rec->ending(), ViewerEnding::fromClose(4002, "client_closed", SessionKind::ceremony(), true, true));
    EXPECT_EQ(rec->ending().severity, ViewerEnding::Severity::info);
}

}  // namespace
