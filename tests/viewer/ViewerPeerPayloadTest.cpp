/*
 * Tests decoding a peer announcement from JSON bytes. The two required fields, session_id and
 * pubkey, must be strings, or the whole decode throws ProtoJSONError. Each optional field with the
 * wrong shape reads as absent and leaves its neighbours untouched. The host attestation differs:
 * missing or null is plain absence, but any other unreadable value also sets hostMalformed. full()
 * builds a baseline with every field plus an unknown key, and each case copies and changes it.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "console/viewer/ViewerPeerPayload.hpp"

namespace aidra {
namespace {

using Json = nlohmann::json;

// Serializes the JSON to text first, so every case goes through the same byte-level entry point as
// a received frame, UTF-8 names included.
ViewerPeerPayload decode(const Json& j) { return ViewerPeerPayload::decode(bytesOf(j.dump())); }

// Only its name is checked on success; one case turns its ts into a string to make the whole
// attestation unreadable.
const Json kAttestation = {{"id", "6f1c2a3e-0d4b-4c8a-9e21-5b7f3c9d1a20"},
                           {"identity", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"},
                           {"nonce", "AAAAAAAAAAAAAAAAAAAAAA"},
                           {"ts", 1700000000},
                           {"sig", "sig"},
                           {"force_allowed", false},
                           {"name", "Mac de l’accueil"}};

// unknown_key must be ignored rather than rejected; each call returns a fresh object, so one
// case's edits never leak into the next.
Json full() {
    return {{"session_id", "1b4e28ba-2fa1-11d2-883f-0016d3cca427"},
            {"pubkey", "cGVlcg"},
            {"provider", {{"name", "Atelier"}, {"support_email", "a@b.ch"}, {"support_url", "https://b.ch"}}},
            {"operator", "Claire"},
            {"relay_capabilities", {"collaboration_v1", "other"}},
            {"forced", true},
            {"reason", "panne"},
            {"displays", {{{"id", 1}, {"w", 1920}, {"h", 1080}, {"scale", 2.0}, {"name", "Écran"}}}},
            {"host", kAttestation},
            {"unknown_key", {1, 2, 3}}};
}

TEST(ViewerPeerPayload, FullAnnouncement) {
    const auto p = decode(full());
    EXPECT_EQ(p.sessionID, "1b4e28ba-2fa1-11d2-883f-0016d3cca427");
    EXPECT_EQ(p.pubkey, "cGVlcg");
    ASSERT_TRUE(p.provider);
    EXPECT_EQ(p.provider->name, "Atelier");
    EXPECT_EQ(p.operatorName, "Claire");
    EXPECT_EQ(p.relayCapabilities, (std::vector<std::string>{"collaboration_v1", "other"}));
    // True because "collaboration_v1" is among the capabilities; the unrelated "other" entry next
    // to it does not spoil the list.
    EXPECT_TRUE(p.relayForwardsCollaboration());
    EXPECT_EQ(p.forced, true);
    EXPECT_EQ(p.reason, "panne");
    ASSERT_TRUE(p.displays);
    EXPECT_EQ(*p.displays, (std::vector<DisplayDescriptor>{{1, 1920, 1080, 2.0, "Écran"}}));
    ASSERT_TRUE(p.host);
    EXPECT_EQ(p.host->name, "Mac de l’accueil");
    EXPECT_FALSE(p.hostMalformed);
}

TEST(ViewerPeerPayload, OnlyTheTwoRequiredFields) {
    const auto p = decode({{"session_id", "s"}, {"pubkey", "k"}});
    EXPECT_EQ(p, (ViewerPeerPayload{"s", std::nullopt, "k", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                    std::nullopt, std::nullopt, false}));
    // With relay_capabilities absent, collaboration forwarding reports false rather than failing.
    EXPECT_FALSE(p.relayForwardsCollaboration());
}

TEST(ViewerPeerPayload, RequiredFieldsFailTheRecord) {
    // Covers non-object roots, a wrong type, null, or a missing key for each required field; none
    // yields a partial payload.
    const Json cases[] = {
        Json::array(),
        Json("text"),
        [] { auto j = full(); j["session_id"] = 42; return j; }(),
        [] { auto j = full(); j["session_id"] = nullptr; return j; }(),
        [] { auto j = full(); j.erase("session_id"); return j; }(),
        [] { auto j = full(); j["pubkey"] = Json::array({"k"}); return j; }(),
        [] { auto j = full(); j.erase("pubkey"); return j; }(),
    };
    for (const auto& j : cases) EXPECT_THROW(decode(j), ProtoJSONError) << j.dump();
    // Truncated JSON text is rejected with the same error type as a wrong shape.
    EXPECT_THROW(ViewerPeerPayload::decode(bytesOf("{\"session_id\":")), ProtoJSONError);
}

// Each malformed optional field reads as absent and leaves every other field as it was.
TEST(ViewerPeerPayload, MalformedOptionalFieldsReadAsAbsentOneByOne) {
    const auto whole = decode(full());
    struct Case {
        const char* key;
        Json value;
        void (*clear)(ViewerPeerPayload&);
    };
    // A single bad element, a number or null in relay_capabilities or a display with a string id,
    // voids the whole list. "true" and 1 are not coerced to a boolean, and one display object
    // given without an array is rejected.
    const Case cases[] = {
        {"provider", {{"name", 7}}, [](ViewerPeerPayload& p) { p.provider.reset(); }},
        {"provider", "Atelier", [](ViewerPeerPayload& p) { p.provider.reset(); }},
        {"operator", 12, [](ViewerPeerPayload& p) { p.operatorName.reset(); }},
        {"operator", nullptr, [](ViewerPeerPayload& p) { p.operatorName.reset(); }},
        {"relay_capabilities", {"collaboration_v1", 3}, [](ViewerPeerPayload& p) { p.relayCapabilities.reset(); }},
        {"relay_capabilities", {"collaboration_v1", nullptr}, [](ViewerPeerPayload& p) { p.relayCapabilities.reset(); }},
        {"relay_capabilities", "collaboration_v1", [](ViewerPeerPayload& p) { p.relayCapabilities.reset(); }},
        {"forced", "true", [](ViewerPeerPayload& p) { p.forced.reset(); }},
        {"forced", 1, [](ViewerPeerPayload& p) { p.forced.reset(); }},
        {"reason", false, [](ViewerPeerPayload& p) { p.reason.reset(); }},
        {"displays",
         {{{"id", 1}, {"w", 1920}, {"h", 1080}, {"scale", 2.0}, {"name", "Écran"}}, {{"id", "2"}}},
         [](ViewerPeerPayload& p) { p.displays.reset(); }},
        {"displays", {{"id", 1}}, [](ViewerPeerPayload& p) { p.displays.reset(); }},
    };
    for (const auto& c : cases) {
        auto j = full();
        j[c.key] = c.value;
        auto want = whole;
        c.clear(want);
        // The expected value is the full decode with only the changed field reset, so any spill
        // onto another field fails the equality.
        EXPECT_EQ(decode(j), want) << c.key << " = " << c.value.dump();
    }
}

TEST(ViewerPeerPayload, HostAbsentNullOrMalformed) {
    auto missing = full();
    missing.erase("host");
    auto null = full();
    null["host"] = nullptr;
    for (const auto& j : {missing, null}) {
        const auto p = decode(j);
        EXPECT_FALSE(p.host);
        EXPECT_FALSE(p.hostMalformed);
    }
    // An empty object, a string, zero, an empty array, or an attestation whose ts is a string all
    // count as malformed.
    for (const Json& bad : {Json::object(), Json("attestation"), Json(0), Json::array(),
                            [] { auto a = kAttestation; a["ts"] = "1700000000"; return a; }()}) {
        auto j = full();
        j["host"] = bad;
        const auto p = decode(j);
        EXPECT_FALSE(p.host) << bad.dump();
        EXPECT_TRUE(p.hostMalformed) << bad.dump();
        auto same = p;
        same.hostMalformed = false;
        // Flipping hostMalformed alone makes the payloads unequal, so equality compares the flag
        // too.
        EXPECT_NE(p, same);
    }
}

}  // namespace
}  // namespace aidra
