/*
 * Checks the JSON handshake payloads: the agent's hello, the session announcement and the peer
 * description. Encoding and decoding go through ProtoJSON and the helpers jsonText, roundTrip and
 * decodeFailure; the last reports a failed decode as a reason (missing, null or mistyped) plus a
 * key path such as displays[0].name, or nullopt on success. The file also covers how HelloPayload
 * picks its mode, how SessionPayload clamps and checks its values, and the sanitizing helpers that
 * prepare peer text for display.
 */
#include <gtest/gtest.h>

#include "core/crypto/HostError.hpp"
#include "core/session/HelloPayload.hpp"
#include "core/session/PeerPayload.hpp"
#include "core/session/SessionPayload.hpp"
#include "session/JSONTestSupport.hpp"

namespace aidra {
namespace {

using testing::decodeFailure;
using testing::jsonText;
using testing::roundTrip;
using R = ProtoJSONError::Reason;

// Attestation object reused as the hello's host field and in the mode cases.
const std::string attestationJSON =
    R"({"id":"0b8e4f1a-2c3d-4e5f-8a9b-0c1d2e3f4a5b","identity":"AAAA","nonce":"BBBB","ts":1700000000,)"
    R"("sig":"CCCC","name":"Mac de Léa","force_allowed":false})";
const std::string billingJSON = R"({"identity":"DDDD","signature":"EEEE"})";

// Appends extra just before the closing brace, so a non-empty extra must begin with a comma.
std::string helloWith(const std::string& extra) {
    return R"({"v":1,"platform":"macos","agent_version":"0.1.0","pubkey":"cHVi",)"
           R"("displays":[{"id":1,"w":1920,"h":1080,"scale":2.0,"name":"Écran intégré"}])" +
           extra + "}";
}

HelloPayload sampleHello() {
    HelloPayload h;
    h.agentVersion = "0.1.0";
    h.pubkey = "cHVi";
    // Two displays, the second using id 255.
    h.displays = {{1, 1920, 1080, 2.0, "Écran intégré"}, {255, 3840, 1080, 1.0, "Tous les écrans"}};
    return h;
}

TEST(HelloPayloadTest, MinimalHelloWritesExactlyFiveKeysAndRoundTrips) {
    HelloPayload h = sampleHello();
    h.displays.clear();
    // Unset optional fields are left out, and platform is written as macos although sampleHello
    // never sets it.
    EXPECT_EQ(jsonText(h), R"({"v":1,"platform":"macos","pubkey":"cHVi","displays":[],"agent_version":"0.1.0"})");
    EXPECT_EQ(roundTrip(h), h);
}

TEST(HelloPayloadTest, FullHelloRoundTripsInKeyOrder) {
    HelloPayload h = sampleHello();
    h.enrolmentCode = "012345";
    h.host = ProtoJSON::decode<HostAttestation>(bytesOf(attestationJSON));
    h.billing = BillingIdentityProof{"DDDD", "EEEE"};
    EXPECT_EQ(roundTrip(h), h);
    const std::string text = jsonText(h);
    // Optional keys, when present, appear in this order: host, billing, agent_version,
    // enrolment_code.
    EXPECT_LT(text.find("\"host\""), text.find("\"billing\""));
    EXPECT_LT(text.find("\"billing\""), text.find("\"agent_version\""));
    EXPECT_LT(text.find("\"agent_version\""), text.find("\"enrolment_code\""));
}

TEST(HelloPayloadTest, DecodingRejectionTable) {
    struct Case {
        std::string json;
        std::optional<testing::JSONFailure> failure;
    };
    // Unknown keys are ignored and displays is required even when empty. Unlike collaboration
    // messages, an explicit null on an optional key is an error with reason null, not an absent
    // value. A root that is not an object is mistyped at the empty path.
    const std::vector<Case> cases{
        {helloWith(""), std::nullopt},
        {helloWith(R"(,"enrolment_code":"123456","unknown":[1,2])"), std::nullopt},
        {R"({"v":1,"platform":"macos","agent_version":"0.1.0","pubkey":"cHVi"})", testing::JSONFailure{R::missing, "displays"}},
        {R"({"v":1,"platform":"macos","agent_version":"0.1.0","pubkey":"cHVi","displays":[]})", std::nullopt},
        {R"({"v":null,"platform":"macos","agent_version":"0.1.0","pubkey":"cHVi","displays":[]})", testing::JSONFailure{R::null, "v"}},
        {R"({"v":"1","platform":"macos","agent_version":"0.1.0","pubkey":"cHVi","displays":[]})", testing::JSONFailure{R::mistyped, "v"}},
        {R"({"v":1,"platform":"macos","agent_version":7,"pubkey":"cHVi","displays":[]})", testing::JSONFailure{R::mistyped, "agent_version"}},
        {R"({"v":1,"platform":"macos","agent_version":"0.1.0","pubkey":"cHVi","displays":[{"id":1,"w":1,"h":1,"scale":1}]})",
         testing::JSONFailure{R::missing, "displays[0].name"}},
        {R"({"v":1,"platform":"macos","agent_version":"0.1.0","pubkey":"cHVi","displays":[null]})", testing::JSONFailure{R::null, "displays[0]"}},
        {R"({"v":1,"platform":"macos","agent_version":"0.1.0","pubkey":"cHVi","displays":{}})", testing::JSONFailure{R::mistyped, "displays"}},
        {helloWith(R"(,"enrolment_code":null)"), testing::JSONFailure{R::null, "enrolment_code"}},
        {helloWith(R"(,"host":null)"), testing::JSONFailure{R::null, "host"}},
        {helloWith(R"(,"billing":null)"), testing::JSONFailure{R::null, "billing"}},
        {helloWith(R"(,"enrolment_code":123456)"), testing::JSONFailure{R::mistyped, "enrolment_code"}},
        {helloWith(R"(,"billing":{"identity":"DDDD"})"), testing::JSONFailure{R::missing, "billing.signature"}},
        {helloWith(R"(,"host":{"id":"x"})"), testing::JSONFailure{R::missing, "host.identity"}},
        {"[]", testing::JSONFailure{R::mistyped, ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeFailure<HelloPayload>(c.json), c.failure) << c.json;
}

TEST(HelloPayloadTest, NullFieldDescriptionNamesTheKey) {
    try {
        ProtoJSON::decode<HelloPayload>(bytesOf(helloWith(R"(,"enrolment_code":null)")));
        FAIL();
    } catch (const HelloNullFieldError& e) {
        // The description names the offending key, and what() returns that same text.
        EXPECT_EQ(e.description(),
                  "champ « enrolment_code » nul : présent mais illisible, la connexion se ferme (§5 bis)");
        EXPECT_STREQ(e.what(), e.description().c_str());
    }
}

// An enrolment code gives Enrolling, a host attestation gives Enrolled, and neither gives
// Anonymous even when billing is present.
TEST(HelloPayloadTest, ModeTable) {
    const auto attestation = ProtoJSON::decode<HostAttestation>(bytesOf(attestationJSON));
    HelloPayload enrolling = sampleHello();
    enrolling.enrolmentCode = "123456";
    EXPECT_EQ(enrolling.mode(), HelloPayload::Mode(HelloPayload::Enrolling{"123456"}));

    HelloPayload enrolled = sampleHello();
    enrolled.host = attestation;
    EXPECT_EQ(enrolled.mode(), HelloPayload::Mode(HelloPayload::Enrolled{attestation}));

    HelloPayload billingOnly = sampleHello();
    billingOnly.billing = BillingIdentityProof{"DDDD", "EEEE"};
    EXPECT_EQ(billingOnly.mode(), HelloPayload::Mode(HelloPayload::Anonymous{}));

    // Both decode, and only the mode refuses them.
    const auto both = ProtoJSON::decode<HelloPayload>(
        bytesOf(helloWith(R"(,"enrolment_code":"123456","host":)" + attestationJSON)));
    try {
        both.mode();
        FAIL();
    } catch (const HostError& e) {
        EXPECT_EQ(e, HostError::exclusiveHelloFields());
    }
}

TEST(SessionPayloadTest, RoundTripAndRejections) {
    const SessionPayload s{"6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b", "000042", 300};
    // Keys are written as session_id, code and expires_in, in that order.
    EXPECT_EQ(jsonText(s), R"({"session_id":"6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b","code":"000042","expires_in":300})");
    EXPECT_EQ(testing::roundTrip(s), s);
    // Decoding does not check the code's format ("12" is accepted), but expires_in must be an
    // integer.
    EXPECT_EQ(decodeFailure<SessionPayload>(R"({"session_id":"s","code":"12","expires_in":1})"), std::nullopt);
    EXPECT_EQ(decodeFailure<SessionPayload>(R"({"session_id":"s","code":"123456"})"),
              (testing::JSONFailure{R::missing, "expires_in"}));
    EXPECT_EQ(decodeFailure<SessionPayload>(R"({"session_id":"s","code":123456,"expires_in":1})"),
              (testing::JSONFailure{R::mistyped, "code"}));
    EXPECT_EQ(decodeFailure<SessionPayload>(R"({"session_id":"s","code":"1","expires_in":1.5})"),
              (testing::JSONFailure{R::mistyped, "expires_in"}));
}

TEST(SessionPayloadTest, TheCodesLifetimeIsReadAsAtMostADay) {
    // expires_in is clamped to the range 0 to 86400: -1 becomes 0 and 86401 becomes 86400, and the
    // int64 extremes clamp the same way.
    const std::vector<std::pair<std::string, std::int64_t>> cases{
        {"600", 600}, {"0", 0}, {"-1", 0}, {"-9223372036854775808", 0}, {"86400", 86'400},
        {"86401", 86'400}, {"9223372036854775807", 86'400},
    };
    for (const auto& [stated, kept] : cases) {
        const auto s = ProtoJSON::decode<SessionPayload>(
            bytesOf(R"({"session_id":"s","code":"123456","expires_in":)" + stated + "}"));
        EXPECT_EQ(s.expiresIn, kept) << stated;
    }
}

TEST(SessionPayloadTest, CodeCheckTable) {
    // A valid code is exactly six ASCII digits; full-width and Arabic-Indic digits, signs, spaces
    // and letters are refused. The static check and the member check must agree.
    const std::vector<std::pair<std::string, bool>> cases{
        {"123456", true},
        {"000000", true},
        {"12345", false},
        {"1234567", false},
        {"123 56", false},
        {"", false},
        {"\uFF11\uFF12\uFF13\uFF14\uFF15\uFF16", false},  // full-width digits
        {"\u0661\u0662\u0663\u0664\u0665\u0666", false},  // Arabic-Indic digits
        {"+12345", false},
        {"12345a", false},
    };
    for (const auto& [code, valid] : cases) {
        EXPECT_EQ(SessionPayload::isValidCode(code), valid) << code;
        EXPECT_EQ((SessionPayload{"s", code, 1}.isValidCode()), valid) << code;
    }
}

TEST(SessionPayloadTest, DisplayIdentifier) {
    // Trims, drops control and bidi-override characters, gives a placeholder text when nothing is
    // left, and keeps at most 64 of these ASCII characters.
    EXPECT_EQ(SessionPayload::displayIdentifier("  abc\u202Edef  "), "abcdef");
    EXPECT_EQ(SessionPayload::displayIdentifier("\u0001\u0002 \t"), "(identifiant non communiqué)");
    EXPECT_EQ(SessionPayload::displayIdentifier(std::string(100, 'x')), std::string(64, 'x'));
}

// The three required peer keys, which every decoding case below builds on.
const std::string peerBase =
    R"("session_id":"6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b","pubkey":"cHVi","operator":"Jeanne")";

TEST(PeerPayloadTest, RoundTripWithEveryField) {
    PeerPayload p;
    p.sessionID = "6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b";
    p.provider = ProviderBrand{"Atelier", "aide@atelier.example", "https://atelier.example/aide", std::nullopt};
    p.pubkey = "cHVi";
    p.operatorName = "Jeanne";
    // Unknown capability strings are kept; relayForwardsCollaboration only needs collaboration_v1
    // to be among them.
    p.relayCapabilities = std::vector<std::string>{"collaboration_v1", "later_feature"};
    p.forced = true;
    p.reason = "Panne urgente";
    EXPECT_EQ(roundTrip(p), p);
    EXPECT_TRUE(p.relayForwardsCollaboration());
    EXPECT_TRUE(p.isForced());

    PeerPayload minimal;
    minimal.sessionID = "s";
    minimal.pubkey = "k";
    minimal.operatorName = "o";
    // A peer with only the required fields writes just those three keys, and both derived flags
    // are false.
    EXPECT_EQ(jsonText(minimal), R"({"session_id":"s","pubkey":"k","operator":"o"})");
    EXPECT_FALSE(minimal.relayForwardsCollaboration());
    EXPECT_FALSE(minimal.isForced());
}

TEST(PeerPayloadTest, DecodingTable) {
    struct Case {
        std::string extra;
        std::optional<testing::JSONFailure> failure;
        bool hasProvider = false;
    };
    const std::string goodProvider = R"(,"provider":{"name":"A","support_email":"e","support_url":"u"})";
    // A provider that is null, mistyped, missing name or holding a bad logo is dropped without
    // failing the decode. forced accepts null as absent but refuses a string; reason and
    // relay_capabilities are strict, including null list items.
    const std::vector<Case> cases{
        {"", std::nullopt},
        {goodProvider, std::nullopt, true},
        {R"(,"provider":null)", std::nullopt},
        {R"(,"provider":42)", std::nullopt},
        {R"(,"provider":{"support_email":"e","support_url":"u"})", std::nullopt},
        {R"(,"provider":{"name":"A","support_email":"e","support_url":"u","logo_base64":7})", std::nullopt},
        {R"(,"forced":"true")", testing::JSONFailure{R::mistyped, "forced"}},
        {R"(,"forced":null)", std::nullopt},
        {R"(,"reason":false)", testing::JSONFailure{R::mistyped, "reason"}},
        {R"(,"relay_capabilities":"collaboration_v1")", testing::JSONFailure{R::mistyped, "relay_capabilities"}},
        {R"(,"relay_capabilities":["a",null])", testing::JSONFailure{R::null, "relay_capabilities[1]"}},
        {R"(,"displays":[{"id":1}],"host":{"id":"x"})", std::nullopt},  // the console's keys are ignored
    };
    for (const auto& c : cases) {
        const std::string json = "{" + peerBase + c.extra + "}";
        EXPECT_EQ(decodeFailure<PeerPayload>(json), c.failure) << json;
        if (!c.failure) {
            const auto p = ProtoJSON::decode<PeerPayload>(bytesOf(json));
            EXPECT_EQ(p.provider.has_value(), c.hasProvider) << json;
            EXPECT_EQ(p.operatorName, "Jeanne");
            EXPECT_EQ(p.pubkey, "cHVi");
        }
    }
    // Renaming each required key in turn must give missing with that key's name as the path.
    for (const char* required : {"session_id", "pubkey", "operator"}) {
        std::string json = "{" + peerBase + "}";
        const std::string key = "\"" + std::string(required) + "\"";
        json.replace(json.find(key), key.size(), "\"other\"");
        EXPECT_EQ(decodeFailure<PeerPayload>(json), (testing::JSONFailure{R::missing, required}));
    }
}

TEST(PeerPayloadTest, DisplayHelpers) {
    PeerPayload p;
    // Control, zero-width and blank characters alone leave nothing to show, so the placeholder is
    // returned.
    p.operatorName = "\u0001\u0002 \t \u200B";
    EXPECT_EQ(p.displayOperator(), "(nom non communiqué)");
    // The bidi override is removed and the ends are trimmed.
    p.operatorName = " Jeanne\u202E Dupont ";
    EXPECT_EQ(p.displayOperator(), "Jeanne Dupont");
    p.operatorName = std::string(70, 'a');
    EXPECT_EQ(p.displayOperator(), std::string(64, 'a'));

    // displayReason gives nullopt for an absent or all-blank reason; otherwise it drops the BEL
    // control and trims the ends.
    EXPECT_EQ(p.displayReason(), std::nullopt);
    p.reason = "    ";
    EXPECT_EQ(p.displayReason(), std::nullopt);
    p.reason = " Mise à jour\u0007 urgente ";
    EXPECT_EQ(p.displayReason(), "Mise à jour urgente");
}

}  // namespace
}  // namespace aidra
