/*
 * Tests the ticket book and the relay's admission rules. The ticket book is driven directly:
 * presences put hosts online, tickets are issued for a host found by id, session or code, each
 * ticket is redeemed once, and pairing or the host going offline voids further use. The relay
 * tests run a whole service over WebSockets. They check refusals of unknown tickets, second
 * consoles and a first frame that is no hello. They also check that a close made by the service
 * reaches the console, and that the tampering hook alters a single byte.
 */
#include <gtest/gtest.h>

#include "support/RelayHarness.hpp"
#include "support/TsanSuppressions.hpp"

using namespace aidra;
using namespace aidra::testing;
using devservice::HostPresence;
using devservice::HostQuery;
using devservice::TicketBook;

namespace {

// The pubkey is derived from the session id, e.g. "s1" gives "key-s1", so a test can check which
// host a ticket names.
HostPresence presence(std::string session, std::string code, std::optional<std::string> hostID = std::nullopt,
                      std::optional<std::string> enrolment = std::nullopt) {
    HostPresence p;
    p.sessionID = std::move(session);
    p.code = std::move(code);
    p.pubkey = "key-" + p.sessionID;
    p.hostID = std::move(hostID);
    p.enrolmentCode = std::move(enrolment);
    return p;
}

TEST(TicketBook, TicketsAreSingleUseAndBoundToAFreeOnlineHost) {
    TicketBook book;
    // No host is online yet, so issuing fails; the upper-case id still finds the lower-case
    // presence below, so ids match regardless of case.
    EXPECT_FALSE(book.issue({.hostID = "AAAAAAAA-0000-4000-8000-000000000001"}, {.viewerPubkey = "v"}));
    book.hostOnline(presence("s1", "111111", "aaaaaaaa-0000-4000-8000-000000000001"));
    book.hostOnline(presence("s2", "222222", std::nullopt, "654321"));

    auto t = book.issue({.hostID = "AAAAAAAA-0000-4000-8000-000000000001"}, {.viewerPubkey = "v", .operatorName = "T"});
    ASSERT_TRUE(t);
    EXPECT_EQ(t->sessionID, "s1");
    EXPECT_EQ(t->hostPubkey, "key-s1");
    EXPECT_EQ(t->ticket.size(), 32u);
    auto redeemed = book.redeem(t->ticket);
    ASSERT_TRUE(redeemed);
    EXPECT_EQ(redeemed->viewer.operatorName, "T");
    // A redeemed ticket cannot be redeemed a second time.
    EXPECT_FALSE(book.redeem(t->ticket));

    // A claimed code finds an enrolling host by its enrolment code as well as by its session code.
    EXPECT_EQ(book.findHost({.sessionCode = "654321"})->sessionID, "s2");
    EXPECT_EQ(book.findHost({.sessionCode = "222222"})->sessionID, "s2");
    EXPECT_FALSE(book.findHost({.sessionCode = "333333"}));
    auto t2 = book.issue({.sessionCode = "654321"}, {.viewerPubkey = "v"});
    ASSERT_TRUE(t2);
    // Once paired, the session issues no more tickets; after its host goes offline, the ticket
    // issued earlier no longer redeems, and only s1 stays online.
    ASSERT_TRUE(book.markPaired("s2"));
    EXPECT_FALSE(book.issue({.sessionCode = "654321"}, {.viewerPubkey = "v"}));  // already joined
    book.hostOffline("s2");
    EXPECT_FALSE(book.redeem(t2->ticket));
    EXPECT_EQ(book.onlineHosts().size(), 1u);
}

TEST(Relay, RefusesUnknownTicketsSecondConsolesAndAFirstFrameThatIsNoHello) {
    devservice::DevService svc(serviceOptions(false));
    svc.start();
    auto factory = WebSocketTransport::factory();

    auto stranger = factory(svc.viewerURL("0123456789abcdef0123456789abcdef"));
    stranger->resume();
    EXPECT_FALSE(receiveOne(*stranger).ok());
    // Close code 0 means no close frame arrived: the unknown ticket was refused at the HTTP
    // upgrade.
    EXPECT_EQ(stranger->closeCode(), 0);  // refused before the upgrade: no close frame

    auto p = pairThroughRelay(svc, factory);
    EXPECT_FALSE(svc.tickets().issue({.sessionID = p.sessionID}, {.viewerPubkey = "w"}));

    auto host = factory(svc.agentURL());
    host->resume();
    // A stats frame of 24 zero bytes sent as the first frame, where a hello is required.
    sendAndWait(*host, Frame{MsgType::stats, 0, Bytes(24, 0)}.encoded());
    EXPECT_FALSE(receiveOne(*host).ok());
    EXPECT_EQ(host->closeCode(), 4400);
    EXPECT_EQ(host->closeReason(), "protocol_error");
}

TEST(Relay, AHostClosedByTheServicePassesItsCodeToTheConsole) {
    devservice::DevService svc(serviceOptions(false));
    svc.start();
    auto p = pairThroughRelay(svc, WebSocketTransport::factory());
    // Returns true for a known session; the close code and reason reach the host and then the
    // paired console.
    ASSERT_TRUE(svc.relay().closeHost(p.sessionID, 4408, "session_expired"));
    EXPECT_FALSE(receiveOne(*p.host).ok());
    EXPECT_EQ(p.host->closeCode(), 4408);
    EXPECT_FALSE(receiveOne(*p.viewer).ok());
    EXPECT_EQ(p.viewer->closeCode(), 4408);
    EXPECT_EQ(p.viewer->closeReason(), "session_expired");
}

TEST(Relay, TamperingHookChangesOneByteOfTheNextSealedFrameOfItsTypeOnly) {
    devservice::DevService svc(serviceOptions(false));
    svc.start();
    auto p = pairThroughRelay(svc, WebSocketTransport::factory());
    ASSERT_TRUE(svc.relay().tamperNextFromHost(p.sessionID, MsgType::video));
    EXPECT_FALSE(svc.relay().tamperNextFromHost("no-such-session", MsgType::video));
    const Bytes payload(64, 0x5A);
    // Stats, then video twice: the stats frame passes unchanged, the first video frame is altered,
    // and the second is left untouched.
    for (MsgType type : {MsgType::stats, MsgType::video, MsgType::video}) sendAndWait(*p.host, Frame{type, 0, payload}.encoded());
    EXPECT_EQ(receiveFrame(*p.viewer).payload, payload);  // another type passes untouched
    const Frame tampered = receiveFrame(*p.viewer);
    ASSERT_EQ(tampered.msgType, MsgType::video);
    ASSERT_EQ(tampered.payload.size(), payload.size());
    int changed = 0;
    // Counts the differing bytes; exactly one must differ.
    for (std::size_t i = 0; i < payload.size(); ++i) changed += tampered.payload[i] != payload[i];
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(receiveFrame(*p.viewer).payload, payload);  // only the next one
}

}  // namespace
