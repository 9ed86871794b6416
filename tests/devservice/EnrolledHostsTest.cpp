// The service's side of enrolled and enrolling hosts: an enrolled host is online, and granted,
// only through a connection whose attestation its own key signed; an enrolling host is
// claimed only with the code of its enrolment while that enrolment is open.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/crypto/Keypair.hpp"
#include "core/http/HTTPTransport.hpp"
#include "core/identity/HostIdentity.hpp"
#include "core/secrets/InMemorySecretStore.hpp"
#include "devservice/ApiService.hpp"
#include "support/RelayHarness.hpp"

using namespace aidra;
using namespace aidra::testing;
using devservice::ApiService;
using devservice::HostPresence;
using Json = nlohmann::json;

namespace {

// Fixture that starts a service, signs in as the seeded manager through the login API, and keeps
// the session cookie so that every later call is made as that manager.
class EnrolledHosts : public ::testing::Test {
protected:
    void SetUp() override {
        svc.start();
        // Gives the API object behind svc, through which tests seed hosts directly and read
        // recorded violations and presences.
        api = ApiService::of(svc);
        const auto login = call("POST", "/api/auth/login",
                                Json{{"email", ApiService::kManagerEmail}, {"password", ApiService::kPassword}});
        const auto setCookie = login.header("Set-Cookie");
        ASSERT_TRUE(setCookie);
        // Only the part before the first ';' is kept, the name=value pair a Cookie request header
        // carries; attributes after it are dropped.
        cookie = setCookie->substr(0, setCookie->find(';'));
    }
    void TearDown() override {
        // Any violation the API recorded fails the test, even when every expectation passed.
        for (const auto& v : api->violations()) ADD_FAILURE() << "violation: " << v;
        svc.stop();
    }

    // A request as the console sends it.
    http::HTTPResponse call(const std::string& method, const std::string& path, std::optional<Json> body = std::nullopt) {
        http::HTTPRequest r;
        r.method = method;
        r.url = svc.baseURL() + path;
        r.headers = {{"Accept", "application/json"}, {"User-Agent", "Ostrel-Aidra-Console/0.1.0 (Linux 6.1.0)"}};
        // The cookie is empty only while SetUp's own login request is sent, so that request goes
        // without one.
        if (!cookie.empty()) r.headers.emplace_back("Cookie", cookie);
        if (body) {
            r.headers.emplace_back("Content-Type", "application/json");
            r.body = body->dump();
        }
        return transport.send(r);
    }
    http::HTTPResponse claim(const std::string& code) {
        // Each claim offers a fresh viewer key, so only the code decides whether it succeeds.
        return call("POST", "/api/session/claim", Json{{"code", code}, {"pubkey", Keypair().publicKeyBase64URL()}});
    }
    // Reads the host list as the console sees it; an id missing from the list counts as offline.
    bool online(const std::string& hostID) {
        const Json list = Json::parse(call("GET", "/api/hosts").body);
        for (const auto& h : list.at("hosts"))
            if (h.at("id") == hostID) return h.at("online").get<bool>();
        return false;
    }

    // A connection of `who` to the relay, as its hello announces it; its session id.
    std::string connect(HostIdentity& who, std::optional<std::string> claimedIdentity = std::nullopt) {
        // The presence is handed straight to the ticket book, with no socket: who signs an
        // attestation over a fresh session key, and a claimed identity, if given, replaces the
        // identity in that attestation.
        Keypair session;
        const auto attestation = who.attestation(session.publicKeyRaw());
        HostPresence p;
        p.sessionID = devservice::randomUUID();
        p.code = devservice::randomDigits(6);
        p.pubkey = session.publicKeyBase64URL();
        // The attestation is encoded with ProtoJSON and parsed back into a JSON object, so its
        // identity field can be overwritten before use.
        p.attestation = Json::parse(stringOf(ProtoJSON::encode(attestation)));
        if (claimedIdentity) p.attestation["identity"] = *claimedIdentity;
        p.hostID = attestation.id;
        // Read after the override, so an impostor's presence names the genuine key while its
        // signature comes from another.
        p.identity = p.attestation["identity"];
        p.connectedAt = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
        svc.tickets().hostOnline(p);
        return p.sessionID;
    }

    devservice::DevService svc{serviceOptions(false)};
    std::shared_ptr<ApiService> api;
    http::CurlHTTPTransport transport;
    std::string cookie;
};

// The host is enrolled with the genuine key as its identity; presences signed by another key under
// the same id, with or without the genuine identity claimed, must leave it offline, and a session
// request must fail with 404 host_offline.
TEST_F(EnrolledHosts, OnlineAndGrantedOnlyThroughTheConnectionItsOwnKeySigned) {
    const std::string hostID = devservice::randomUUID();
    HostIdentity genuine{std::make_shared<InMemorySecretStore>()};
    const auto record = genuine.enrol(hostID, std::nullopt, std::nullopt, "Poste de Léa", false);
    ApiService::Host host;
    host.id = hostID;
    host.name = "Poste de Léa";
    host.identity = record.pubkey;
    api->addHost(host);
    const Json viewerKey{{"pubkey", Keypair().publicKeyBase64URL()}};
    const std::string sessionPath = "/api/hosts/" + hostID + "/session";

    // Another key under the same host id, and that key's signature under the genuine key's name.
    HostIdentity impostor{std::make_shared<InMemorySecretStore>()};
    impostor.enrol(hostID, std::nullopt, std::nullopt, "Poste de Léa", false);
    connect(impostor);
    connect(impostor, record.pubkey);
    EXPECT_FALSE(online(hostID));
    const auto refused = call("POST", sessionPath, viewerKey);
    EXPECT_EQ(refused.status, 404);
    EXPECT_EQ(Json::parse(refused.body).at("error"), "host_offline");

    // Once the genuine key's connection arrives, the host is online and the grant names that
    // connection's own session, even though an impostor connects after it.
    const std::string own = connect(genuine);
    connect(impostor, record.pubkey);  // a later impostor does not hide it
    EXPECT_TRUE(online(hostID));
    const auto granted = call("POST", sessionPath, viewerKey);
    ASSERT_EQ(granted.status, 200) << granted.body;
    EXPECT_EQ(Json::parse(granted.body).at("session_id"), own);
    EXPECT_EQ(api->onlinePresence(hostID)->sessionID, own);
}

TEST_F(EnrolledHosts, AnEnrollingHostIsClaimedWithItsOpenEnrolmentsCodeOnly) {
    const Json enrolment = Json::parse(call("POST", "/api/enrolment", Json::object()).body);
    const std::string code = enrolment.at("code");
    HostPresence p;
    p.sessionID = devservice::randomUUID();
    // The session code is chosen to differ from the enrolment code: if the enrolment code is
    // "111111" the session code becomes "222222", otherwise "111111". A claim with it can then be
    // seen to fail.
    p.code = code == "111111" ? "222222" : "111111";
    p.pubkey = Keypair().publicKeyBase64URL();
    p.enrolmentCode = code;
    svc.tickets().hostOnline(p);

    EXPECT_EQ(claim(p.code).status, 404) << "its session code opens no session";
    const auto claimed = claim(code);
    ASSERT_EQ(claimed.status, 200) << claimed.body;
    EXPECT_EQ(Json::parse(claimed.body).at("session_id"), p.sessionID);

    // Withdrawing the enrolment by its id answers 204; after that the same code opens no session.
    ASSERT_EQ(call("DELETE", "/api/enrolments/" + enrolment.at("enrolment_id").get<std::string>()).status, 204);
    EXPECT_EQ(claim(code).status, 404) << "a withdrawn enrolment is claimed no more";
}

}  // namespace
