/*
 * Maps each close reason to its wire word and close code through one table, and maps back by
 * searching all cases.
 */
#include "core/session/CloseReason.hpp"

#include "core/text/UnicodeText.hpp"

namespace aidra::closeReason {

namespace {

struct Row {
    std::string_view word;
    int code;
};

// Indexed by the case.
constexpr std::array<Row, 8> rows{{
    {"operator_closed", 4001},
    {"client_closed", 4002},
    {"protocol_error", 4400},
    {"fingerprint_rejected", 4403},
    {"host_identity_rejected", 4404},
    {"session_expired", 4408},
    {"relay_unavailable", 4503},
    {"credits_exhausted", 4402},
}};

}  // namespace

// The table is indexed by the enum's numeric value, so its rows must stay in the enum's
// declaration order; a new case needs its row at the same position.
std::string_view rawValue(CloseReason reason) { return rows[static_cast<std::size_t>(reason)].word; }

int code(CloseReason reason) { return rows[static_cast<std::size_t>(reason)].code; }

std::optional<CloseReason> fromRawValue(std::string_view word) {
    for (CloseReason r : allCases)
        if (rawValue(r) == word) return r;
    return std::nullopt;
}

std::optional<CloseReason> parse(std::string_view text) {
    // Example: "  Session_Expired" followed by a line break becomes "session_expired" and yields
    // sessionExpired.
    return fromRawValue(unicodeText::lowercased(unicodeText::trimmed(text)));
}

std::optional<CloseReason> fromCode(int closeCode) {
    for (CloseReason r : allCases)
        if (code(r) == closeCode) return r;
    return std::nullopt;
}

}  // namespace aidra::closeReason
