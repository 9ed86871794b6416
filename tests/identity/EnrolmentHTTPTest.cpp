/*
 * Tests HTTPEnrolmentAPI against the development service's enrolment routes. It covers a real
 * signed completion, each status the completion endpoint can answer (injected through
 * routes->inject), the withdrawal endpoint, transport failures, and how endpoints derive from a
 * relay or service address. signedCompletion opens an enrolment, puts a host on the relay for it
 * and signs with a HostIdentity over an in-memory store. Each call therefore yields a fresh code
 * and session.
 */
#include <gtest/gtest.h>

#include "DevServiceFixture.hpp"
#include "core/identity/EnrolmentFailure.hpp"
#include "core/identity/HTTPEnrolmentAPI.hpp"
#include "core/identity/HostIdentity.hpp"
#include "core/secrets/InMemorySecretStore.hpp"

using namespace aidra;
using Kind = EnrolmentFailure::Kind;

namespace {

class EnrolmentHTTP : public ::testing::Test, public test::DevServiceFixture {
protected:
    HTTPEnrolmentAPI api{*HTTPEnrolmentAPI::apiURL(service.agentURL(), HTTPEnrolmentAPI::completePath), std::nullopt,
                         transport};
    HostIdentity identity{std::make_shared<InMemorySecretStore>()};

    // A completion signed for an open enrolment whose host is on the relay.
    EnrolmentCompletion signedCompletion(bool force = true) {
        const std::string code = openEnrolment();
        const std::string session = hostAnnouncing(code);
        const auto p = identity.prepareEnrolment(code, session, force, "Mac de Léa");
        return {code, p.identity, session, p.name, p.forceAllowed, p.signature};
    }
};

// Returns the whole failure so tests can check both kind and description; throws logic_error if op
// does not fail.
EnrolmentFailure failureOf(const std::function<void()>& op) {
    try {
        op();
    } catch (const EnrolmentFailure& f) {
        return f;
    }
    throw std::logic_error("no EnrolmentFailure");
}

}  // namespace

TEST_F(EnrolmentHTTP, AcceptsOnlyAValidSignatureOnce) {
    auto completion = signedCompletion();
    // The forged copy differs only in name, so its signature no longer matches and the service
    // rejects it.
    auto forged = completion;
    forged.name = "Autre nom";  // no longer what was signed
    EXPECT_EQ(failureOf([&] { api.complete(forged); }).kind(), Kind::rejected);

    const auto acceptance = api.complete(completion);
    EXPECT_TRUE(acceptance.forceAllowed);
    EXPECT_EQ(acceptance.tenantName, std::string(devservice::ApiService::kCompanyName));
    ASSERT_EQ(routes->accepted().size(), 1u);
    EXPECT_EQ(routes->accepted()[0].hostID, acceptance.hostID);
    EXPECT_EQ(failureOf([&] { api.complete(completion); }).kind(), Kind::refused) << "a code serves once";
    // The company lists the host with the key it enrolled; its enrolment is closed.
    const auto service = devservice::ApiService::of(this->service);
    ASSERT_TRUE(service->host(acceptance.hostID));
    EXPECT_EQ(service->host(acceptance.hostID)->identity, completion.identity);
    EXPECT_FALSE(service->enrolmentByCode(completion.code));

    // The withdrawal carries the accepted completion's values.
    const EnrolmentWithdrawal withdrawal{acceptance.hostID, completion.code, completion.identity, completion.sessionID,
                                         completion.name,   completion.forceAllowed, completion.sig};
    api.withdraw(withdrawal);
    EXPECT_TRUE(routes->accepted()[0].withdrawn);
    EXPECT_FALSE(service->host(acceptance.hostID)) << "a withdrawn host leaves the list";
    // The second withdrawal of the same host gets 404, which is reported as out of contract.
    EXPECT_EQ(failureOf([&] { api.withdraw(withdrawal); }).description(),
              "réponse hors contrat : POST /api/enrolment/withdraw → statut 404");
}

TEST_F(EnrolmentHTTP, EveryCompletionStatusGivesItsOutcome) {
    struct Case {
        int status;
        std::string body;
        Kind kind;
        std::string log;
    };
    // Only 400, 404, 409, 429 and 503 map to their own kinds. Any other status, or a 2xx body that
    // is not the expected JSON (the 200 case lacks host_id), becomes unreadable.
    const std::vector<Case> cases = {
        {400, "{}", Kind::rejected, "POST /api/enrolment/complete → 400 : HTTP 400"},
        {404, "{}", Kind::refused, "POST /api/enrolment/complete → 404 (code ou cérémonie non recevable)"},
        {409, "{}", Kind::alreadyEnrolledElsewhere, "POST /api/enrolment/complete → 409"},
        {429, "{}", Kind::rateLimited, "POST /api/enrolment/complete → 429"},
        {503, "{}", Kind::unavailable, "POST /api/enrolment/complete → 503"},
        {202, "{}", Kind::unreadable, "réponse hors contrat : statut 202"},
        {302, "", Kind::unreadable, "réponse hors contrat : statut 302"},
        {401, "{}", Kind::unreadable, "réponse hors contrat : statut 401"},
        {500, "{}", Kind::unreadable, "réponse hors contrat : statut 500"},
        {200, R"({"tenant_id":"t","force_allowed":true})", Kind::unreadable,
         "réponse hors contrat : format de réponse inattendu"},
        {201, "pas du JSON", Kind::unreadable, "réponse hors contrat : format de réponse inattendu"},
    };
    const auto completion = signedCompletion();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        routes->inject("complete", {c.status, c.body, 1});
        const auto f = failureOf([&] { api.complete(completion); });
        EXPECT_EQ(f.kind(), c.kind);
        EXPECT_EQ(f.description(), c.log);
    }
    // A valid 201 with tenant_id null gives an acceptance whose optional fields are empty.
    // accepted() stays empty because every answer here was injected.
    routes->inject("complete", {201, R"({"host_id":"h","tenant_id":null,"force_allowed":false})", 1});
    EXPECT_EQ(api.complete(completion), (EnrolmentAcceptance{"h", std::nullopt, std::nullopt, false}));
    EXPECT_TRUE(routes->accepted().empty());
}

TEST_F(EnrolmentHTTP, WithdrawalStatusesAndTransportFailures) {
    const EnrolmentWithdrawal w{"h", "123456", "i", "s", "n", false, "sig"};
    // A 204 withdrawal succeeds silently; a 500 fails with the endpoint in its description.
    routes->inject("withdraw", {204, "", 1});
    api.withdraw(w);
    routes->inject("withdraw", {500, "{}", 1});
    EXPECT_EQ(failureOf([&] { api.withdraw(w); }).description(),
              "réponse hors contrat : POST /api/enrolment/withdraw → statut 500");

    // Nothing listens on port 1: the connection is refused at once.
    HTTPEnrolmentAPI dead("http://127.0.0.1:1/api/enrolment/complete", std::nullopt, transport);
    // A default completion is enough here: the failure comes from the refused connection, before
    // any status.
    const auto f = failureOf([&] { dead.complete({}); });
    EXPECT_EQ(f.kind(), Kind::transport);
    EXPECT_EQ(failureOf([&] { dead.withdraw(w); }).kind(), Kind::transport);
}

TEST(HTTPEnrolmentAPI, AddressesFromTheRelayAddress) {
    struct Case {
        std::string relay;
        std::optional<std::string> complete;
    };
    // ws and wss map to http and https whatever their case, while http and https keep their
    // written case. Path, query and fragment are replaced by the API path. Other schemes, a
    // missing scheme or a space in the host give nullopt.
    const std::vector<Case> cases = {
        {"wss://relay.example.ch:8443/ws/agent?x=1#f", "https://relay.example.ch:8443/api/enrolment/complete"},
        {"WSS://relay.example.ch/ws/agent", "https://relay.example.ch/api/enrolment/complete"},
        {"ws://127.0.0.1:8787/ws/agent", "http://127.0.0.1:8787/api/enrolment/complete"},
        {"https://a.example/x", "https://a.example/api/enrolment/complete"},
        {"HTTP://a.example/x", "HTTP://a.example/api/enrolment/complete"},
        {"ftp://a.example/x", std::nullopt},
        {"/ws/agent", std::nullopt},
        {"wss://a b/ws/agent", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(HTTPEnrolmentAPI::apiURL(c.relay, HTTPEnrolmentAPI::completePath), c.complete) << c.relay;

    // Without an explicit withdraw address, the completion URL's last path segment becomes
    // "withdraw" and its query and fragment are dropped.
    HTTPEnrolmentAPI derived("https://svc.example:8443/api/enrolment/complete?x=1#y", std::nullopt, nullptr);
    EXPECT_EQ(derived.withdrawEndpoint(), "https://svc.example:8443/api/enrolment/withdraw");
    // An explicit withdraw address is used exactly as given.
    HTTPEnrolmentAPI given("https://svc.example/c", "https://other.example/w?keep", nullptr);
    EXPECT_EQ(given.withdrawEndpoint(), "https://other.example/w?keep");
}
