/*
 * Checks CloseReason's three forms, the enum case, its snake_case word and its numeric close code,
 * and the conversions among them in both directions. Exact reading (fromRawValue) accepts only the
 * word as written, while parse trims surrounding whitespace and ignores case.
 */
#include <gtest/gtest.h>

#include "core/session/CloseReason.hpp"

namespace aidra {
namespace {

TEST(CloseReasonTest, EveryCaseRoundTripsByWordAndCode) {
    // Row order must match closeReason::allCases, which is compared index by index below.
    const std::vector<std::tuple<CloseReason, std::string_view, int>> table{
        {CloseReason::operatorClosed, "operator_closed", 4001},
        {CloseReason::clientClosed, "client_closed", 4002},
        {CloseReason::protocolError, "protocol_error", 4400},
        {CloseReason::fingerprintRejected, "fingerprint_rejected", 4403},
        {CloseReason::hostIdentityRejected, "host_identity_rejected", 4404},
        {CloseReason::sessionExpired, "session_expired", 4408},
        {CloseReason::relayUnavailable, "relay_unavailable", 4503},
        {CloseReason::creditsExhausted, "credits_exhausted", 4402},
    };
    // Guards the index loop: a case added to allCases without a table row fails here.
    ASSERT_EQ(closeReason::allCases.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto& [reason, word, code] = table[i];
        EXPECT_EQ(closeReason::allCases[i], reason);  // declaration order, creditsExhausted last
        EXPECT_EQ(closeReason::rawValue(reason), word);
        EXPECT_EQ(closeReason::code(reason), code);
        EXPECT_EQ(closeReason::fromRawValue(word), reason);
        EXPECT_EQ(closeReason::fromCode(code), reason);
    }
}

TEST(CloseReasonTest, CodesWithoutReason) {
    // Standard WebSocket codes, unlisted codes in the 4000 range, zero and negative values all
    // give nullopt.
    for (int code : {1000, 1001, 1006, 4000, 4401, 4500, 0, -4001})
        EXPECT_EQ(closeReason::fromCode(code), std::nullopt) << code;
}

TEST(CloseReasonTest, ExactAndLenientReading) {
    struct Case {
        std::string text;
        std::optional<CloseReason> exact;
        std::optional<CloseReason> lenient;
    };
    // Lenient reading trims Unicode whitespace such as U+00A0 and U+2028 as well as ASCII blanks,
    // and ignores letter case; inner spaces, trailing punctuation, empty or blank text and invalid
    // UTF-8 still give nullopt.
    const std::vector<Case> cases{
        {"session_expired", CloseReason::sessionExpired, CloseReason::sessionExpired},
        {"Session_Expired", std::nullopt, CloseReason::sessionExpired},
        {" session_expired\n", std::nullopt, CloseReason::sessionExpired},
        {"\u00A0\u2028RELAY_UNAVAILABLE\t\r\n", std::nullopt, CloseReason::relayUnavailable},
        {"session expired", std::nullopt, std::nullopt},
        {"session_expired.", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {" \t\n", std::nullopt, std::nullopt},
        {"\xFF\xFE", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(closeReason::fromRawValue(c.text), c.exact) << c.text;
        EXPECT_EQ(closeReason::parse(c.text), c.lenient) << c.text;
    }
}

}  // namespace
}  // namespace aidra
