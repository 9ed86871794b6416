/*
 * End-to-end tests of the enrolment ceremony against the development service. A ceremony on a real
 * WebSocket transport is started, and a TestViewer joins its session as the console side. The
 * tests then check what confirm, refuse and cancel do to the service's routes, the secret store,
 * the host identity and the tunnel's close code. Each ceremony's callbacks append to the shared
 * CeremonyEvents through update, and tests block on its until. The ceremony's executor is the
 * fixture's ManualExecutor, and its callbacks go to a serial queue.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "DevServiceFixture.hpp"
#include "core/dispatch/ManualExecutor.hpp"
#include "core/dispatch/SerialQueue.hpp"
#include "core/identity/EnrolmentCeremony.hpp"
#include "core/identity/EnrolmentFailure.hpp"
#include "core/secrets/InMemorySecretStore.hpp"
#include "core/secrets/SecretStoreError.hpp"
#include "core/transport/WebSocketTransport.hpp"
#include "support/TestViewer.hpp"
#include "support/Waiter.hpp"

using namespace aidra;
using namespace aidra::testing;

namespace {

// A store that refuses to write the enrolment record (a locked keychain, say).
class RecordRefusingStore : public InMemorySecretStore {
public:
    void write(const Bytes& data, const std::string& account) override {
        // Only the enrolment record's account fails; other accounts, such as the identity key, are
        // still written, so the commit fails partway.
        if (account == HostIdentity::Account::enrolment) throw SecretStoreError::keychain(-25308, "SecItemAdd");
        InMemorySecretStore::write(data, account);
    }
};

// Filled from the ceremony's callbacks, one entry per callback call.
struct CeremonyEvents : Waiter {
    std::vector<std::string> sessions, words, technicians;
    std::vector<std::optional<TunnelFault>> closes;
};

class EnrolmentCeremonyE2E : public ::testing::Test, public test::DevServiceFixture {
protected:
    // Replaces store and identity on each call, so a second ceremony in one test starts from empty
    // state, and opens a fresh enrolment code. The host name's padding is expected to be trimmed
    // in the record.
    std::shared_ptr<EnrolmentCeremony> makeCeremony(std::shared_ptr<SecretStore> secretStore, bool force = true) {
        store = std::move(secretStore);
        identity = std::make_shared<HostIdentity>(store);
        EnrolmentCeremony::Configuration c;
        c.relayURL = service.agentURL();
        c.code = openEnrolment();
        c.hostName = "  Mac de Léa ";
        c.forceAllowed = force;
        c.identity = identity;
        c.api = std::make_shared<HTTPEnrolmentAPI>(
            *HTTPEnrolmentAPI::apiURL(service.agentURL(), HTTPEnrolmentAPI::completePath), std::nullopt, transport);
        c.displays = {DisplayDescriptor{1, 1920, 1080, 2, "Écran intégré"}};
        c.makeTransport = factory;
        c.keepAliveClock = std::make_shared<SystemKeepAliveClock>();
        c.executor = clock;
        c.callbackExecutor = callbackQueue;
        auto ceremony = EnrolmentCeremony::make(std::move(c));
        ceremony->onSession = [this](const SessionPayload& p) { events.update([&] { events.sessions.push_back(p.sessionID); }); };
        ceremony->onPaired = [this](const std::string& w, const std::string& t) {
            events.update([&] { events.words.push_back(w); events.technicians.push_back(t); });
        };
        ceremony->onClosed = [this](const std::optional<TunnelFault>& e) { events.update([&] { events.closes.push_back(e); }); };
        return ceremony;
    }

    // Starts the ceremony and joins it from a console-side peer.
    std::unique_ptr<TestViewer> pair(EnrolmentCeremony& ceremony) {
        ceremony.start();
        ceremony.start();  // a second start connects nothing more
        // Waits for the session before the viewer can join it, then waits for the paired words.
        EXPECT_TRUE(events.until([&] { return !events.sessions.empty(); }));
        auto viewer = std::make_unique<TestViewer>(service, factory, events.sessions.back(), "\x01");
        EXPECT_TRUE(events.until([&] { return !events.words.empty(); }));
        return viewer;
    }

    TransportFactory factory = WebSocketTransport::factory();
    std::shared_ptr<ManualExecutor> clock = std::make_shared<ManualExecutor>();
    QueueRef callbackQueue = SerialQueue::make("test.ceremony.cb");
    std::shared_ptr<SecretStore> store;
    std::shared_ptr<HostIdentity> identity;
    CeremonyEvents events;
};

// Returns the kind of the EnrolmentFailure thrown; if op returns normally it throws logic_error,
// so a missing failure fails the test. Other exception types pass through.
template <class Op>
EnrolmentFailure::Kind failureKind(Op op) {
    try {
        op();
    } catch (const EnrolmentFailure& f) {
        return f.kind();
    }
    throw std::logic_error("no EnrolmentFailure");
}

}  // namespace

TEST_F(EnrolmentCeremonyE2E, ConfirmingEnrolsAnnouncesOnceAndCloses4002) {
    auto ceremony = makeCeremony(std::make_shared<InMemorySecretStore>());
    // Confirming before any viewer joined fails as sessionLost.
    EXPECT_EQ(failureKind([&] { ceremony->confirm(); }), EnrolmentFailure::Kind::sessionLost) << "not paired yet";
    auto viewer = pair(*ceremony);
    EXPECT_EQ(events.words.at(0), viewer->words());
    EXPECT_EQ(ceremony->fingerprint(), viewer->words());
    // The technician placeholder text is expected because the viewer gives no name.
    EXPECT_EQ(events.technicians.at(0), "(nom non communiqué)");

    const EnrolmentRecord record = ceremony->confirm();
    EXPECT_EQ(record.hostName, "Mac de Léa");
    EXPECT_TRUE(record.forceAllowed);
    EXPECT_EQ(routes->completionCount(), 1);
    ASSERT_EQ(routes->accepted().size(), 1u);  // accepted only with a valid signature
    EXPECT_EQ(routes->accepted()[0].hostID, record.hostID);
    // Exactly the identity key and the enrolment record are stored.
    EXPECT_EQ(store->list(), (std::set<std::string>{"host-identity-key", "host-enrolment"}));
    EXPECT_EQ(identity->state(), EnrolmentState::enrolled(record));

    const Frame announcement = viewer->next();
    EXPECT_EQ(announcement.msgType, MsgType::hostIdentity);
    const auto a = ProtoJSON::decode<HostIdentityAnnouncement>(announcement.payload);
    EXPECT_EQ(a, (HostIdentityAnnouncement{record.hostID, record.pubkey}));
    EXPECT_TRUE(a.isAcceptable());
    // The connection closes with 4002 right after the single hostIdentity frame.
    EXPECT_FALSE(receiveOne(*viewer->transport).ok()) << "nothing after the one announcement";
    EXPECT_EQ(viewer->transport->closeCode(), 4002);
    EXPECT_TRUE(ceremony->identityAnnounced());
    EXPECT_TRUE(events.until([&] { return !events.closes.empty(); }));

    // A later confirmation is refused before any call.
    EXPECT_THROW(ceremony->confirm(), HostIdentityError);
    EXPECT_EQ(routes->completionCount(), 1);
}

TEST_F(EnrolmentCeremonyE2E, TheServiceCanNarrowButNotWidenForcedAccess) {
    {
        // The service refuses forced access the client allowed.
        routes->setForceAllowedByService(false);
        auto ceremony = makeCeremony(std::make_shared<InMemorySecretStore>(), true);
        auto viewer = pair(*ceremony);
        EXPECT_FALSE(ceremony->confirm().forceAllowed);
        // Closed before the next: no tunnel work outlives the test.
        EXPECT_TRUE(events.until([&] { return events.closes.size() == 1; }));
    }
    {
        // A service answering "allowed" when the client did not allow it is not followed.
        events.update([&] { events.sessions.clear(); events.words.clear(); });
        auto ceremony = makeCeremony(std::make_shared<InMemorySecretStore>(), false);
        auto viewer = pair(*ceremony);
        // The injected answer claims force_allowed true for a client that set it false; the record
        // stays false.
        routes->inject("complete", {201, R"({"host_id":"6f1c2a3b-4d5e-4f60-8172-8394a5b6c7d8","force_allowed":true})", 1});
        EXPECT_FALSE(ceremony->confirm().forceAllowed);
        EXPECT_FALSE(identity->loadRecord()->forceAllowed);
        EXPECT_TRUE(events.until([&] { return events.closes.size() == 2; }));
    }
}

TEST_F(EnrolmentCeremonyE2E, OverlappingConfirmationsEnrolOnceAndWithdrawNothing) {
    auto ceremony = makeCeremony(std::make_shared<InMemorySecretStore>());
    auto viewer = pair(*ceremony);
    std::atomic<int> ok{0}, refused{0};
    // Two confirmations race: one must succeed, the other is refused with HostIdentityError, and
    // nothing is withdrawn.
    std::thread a([&] { try { ceremony->confirm(); ++ok; } catch (const HostIdentityError&) { ++refused; } });
    std::thread b([&] { try { ceremony->confirm(); ++ok; } catch (const HostIdentityError&) { ++refused; } });
    a.join();
    b.join();
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(routes->completionCount(), 1);
    EXPECT_EQ(routes->withdrawalCount(), 0);
    EXPECT_TRUE(identity->state().isEnrolled());
}

TEST_F(EnrolmentCeremonyE2E, RefusingCloses4403) {
    auto ceremony = makeCeremony(std::make_shared<InMemorySecretStore>());
    auto viewer = pair(*ceremony);
    // Refusing closes with 4403 and completes nothing; the later cancel adds no second close
    // event.
    ceremony->refuse();
    EXPECT_FALSE(receiveOne(*viewer->transport).ok());
    EXPECT_EQ(viewer->transport->closeCode(), 4403);
    EXPECT_EQ(routes->completionCount(), 0);
    ceremony->cancel();  // after the close: nothing more
    EXPECT_TRUE(events.until([&] { return events.closes.size() == 1; }));
}

TEST_F(EnrolmentCeremonyE2E, AFailedLocalCommitWithdrawsOnceAndCloses4002) {
    auto ceremony = makeCeremony(std::make_shared<RecordRefusingStore>());
    auto viewer = pair(*ceremony);
    try {
        ceremony->confirm();
        ADD_FAILURE() << "the commit cannot succeed";
    } catch (const EnrolmentFailure& f) {
        // The service already accepted the host, so the failure reports a withdrawal and carries
        // the accepted host ID as its text.
        EXPECT_EQ(f.kind(), EnrolmentFailure::Kind::pinnedButNotStored);
        EXPECT_TRUE(f.withdrawn());
        ASSERT_EQ(routes->accepted().size(), 1u);
        EXPECT_EQ(f.text(), routes->accepted()[0].hostID);
    }
    EXPECT_EQ(routes->withdrawalCount(), 1);
    EXPECT_TRUE(routes->accepted()[0].withdrawn);
    // The identity key written before the failing record does not remain in the store either.
    EXPECT_TRUE(store->list().empty());
    EXPECT_FALSE(receiveOne(*viewer->transport).ok()) << "no announcement";
    EXPECT_EQ(viewer->transport->closeCode(), 4002);
}
