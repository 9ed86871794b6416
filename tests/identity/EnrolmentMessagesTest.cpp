#include <gtest/gtest.h>

#include "core/identity/EnrolmentFailure.hpp"
#include "core/identity/EnrolmentMessages.hpp"
#include "core/l10n/AidraLocalization.hpp"
#include "core/secrets/SecretStoreError.hpp"

using namespace aidra;

TEST(EnrolmentMessages, RecordsEncodeInOrderAndDecodeStrictly) {
    const EnrolmentCompletion c{"123456", "id", "s", "Mac", true, "sig"};
    EXPECT_EQ(stringOf(ProtoJSON::encode(c)),
              R"({"code":"123456","identity":"id","session_id":"s","name":"Mac","force_allowed":true,"sig":"sig"})");
    EXPECT_EQ(ProtoJSON::decode<EnrolmentCompletion>(ProtoJSON::encode(c)), c);
    const EnrolmentWithdrawal w{"h", "123456", "id", "s", "Mac", false, "sig"};
    EXPECT_EQ(stringOf(ProtoJSON::encode(w)),
              R"({"host_id":"h","code":"123456","identity":"id","session_id":"s","name":"Mac","force_allowed":false,"sig":"sig"})");

    const auto bare = ProtoJSON::decode<EnrolmentAcceptance>(bytesOf(R"({"host_id":"h","tenant_id":null,"force_allowed":true,"x":1})"));
    EXPECT_EQ(bare, (EnrolmentAcceptance{"h", std::nullopt, std::nullopt, true}));
    EXPECT_EQ(stringOf(ProtoJSON::encode(bare)), R"({"host_id":"h","force_allowed":true})");
    EXPECT_THROW(ProtoJSON::decode<EnrolmentAcceptance>(bytesOf(R"({"host_id":"h"})")), ProtoJSONError);
    EXPECT_THROW(ProtoJSON::decode<EnrolmentAcceptance>(bytesOf(R"({"host_id":"h","force_allowed":"true"})")), ProtoJSONError);
}

TEST(EnrolmentMessages, AnnouncementAcceptance) {
    const std::string key43(43, 'A');
    struct Case { HostIdentityAnnouncement a; bool ok; };
    const std::vector<Case> cases = {
        {{"6F1C2A3B-4D5E-4F60-8172-8394A5B6C7D8", key43}, true},
        {{"6f1c2a3b-4d5e-4f60-8172-8394a5b6c7d8", key43 + "="}, false},
        {{"6f1c2a3b-4d5e-4f60-8172-8394a5b6c7d8", std::string(42, 'A')}, false},
        {{"6f1c2a3b4d5e4f6081728394a5b6c7d8", key43}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.a.isAcceptable(), c.ok) << c.a.identity;
}

TEST(EnrolmentFailure, ClientAndLogTexts) {
    const auto store = std::make_exception_ptr(SecretStoreError::keychain(-25308, "SecItemAdd"));
    const auto network = std::make_exception_ptr(std::runtime_error("réseau coupé"));
    const std::string storeText = "trousseau : SecItemAdd a rendu OSStatus -25308";
    struct Case {
        EnrolmentFailure f;
        std::string log;
    };
    const std::vector<Case> cases = {
        {EnrolmentFailure::sessionLost(), "séance de cérémonie fermée : -"},
        {EnrolmentFailure::sessionLost(network), "séance de cérémonie fermée : réseau coupé"},
        {EnrolmentFailure::transport(network), "transport : réseau coupé"},
        {EnrolmentFailure::pinnedButNotStored("h-1", store, true),
         "clé ÉPINGLÉE côté relais (host_id h-1) puis rangement local en échec : " + storeText +
             " — dépose réussie, l'épinglage est défait"},
        {EnrolmentFailure::pinnedButNotStored("h-1", store, false),
         "clé ÉPINGLÉE côté relais (host_id h-1) puis rangement local en échec : " + storeText +
             " — dépose EN ÉCHEC : - — le poste reste dans la liste du tenant"},
        {EnrolmentFailure::pinnedButNotStored("h-1", store, false, network),
         "clé ÉPINGLÉE côté relais (host_id h-1) puis rangement local en échec : " + storeText +
             " — dépose EN ÉCHEC : réseau coupé — le poste reste dans la liste du tenant"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.f.description(), c.log);
        EXPECT_EQ(c.f.logDescription(), c.log);
        EXPECT_STREQ(c.f.what(), c.log.c_str());
        EXPECT_EQ(c.f.clientMessage(true), c.f.clientMessage(false));
    }
    EXPECT_EQ(EnrolmentFailure::transport(network).clientMessage(), EnrolmentFailure::unavailable().clientMessage());
    EXPECT_NE(EnrolmentFailure::transport(network).description(), EnrolmentFailure::unavailable().description());
    EXPECT_EQ(EnrolmentFailure::rejected("détail secret").clientMessage().find("détail"), std::string::npos);

    const auto control = EnrolmentFailure::pinnedButNotStored("\x01\x02", store, false);
    const std::string placeholder = AidraLocalization::translate("(identifiant non communiqué)");
    EXPECT_NE(control.clientMessage().find(placeholder), std::string::npos);
    EXPECT_NE(control.description().find("(host_id " + placeholder + ")"), std::string::npos);
    EXPECT_NE(EnrolmentFailure::pinnedButNotStored("h-9", store, false).clientMessage().find("l'identifiant h-9 —"),
              std::string::npos);
}
