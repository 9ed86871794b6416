#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace aidra {

// Application close reasons: a WebSocket close code with its snake-case word.
enum class CloseReason {
    operatorClosed,
    clientClosed,
    protocolError,
    fingerprintRejected,
    hostIdentityRejected,
    sessionExpired,
    relayUnavailable,
    creditsExhausted,  // last although its code is lower than four others
};

namespace closeReason {

inline constexpr std::array<CloseReason, 8> allCases{
    CloseReason::operatorClosed,     CloseReason::clientClosed,         CloseReason::protocolError,
    CloseReason::fingerprintRejected, CloseReason::hostIdentityRejected, CloseReason::sessionExpired,
    CloseReason::relayUnavailable,   CloseReason::creditsExhausted,
};

std::string_view rawValue(CloseReason reason);
int code(CloseReason reason);

// Exact, case-sensitive match of a wire word.
std::optional<CloseReason> fromRawValue(std::string_view word);
// Lenient reading of a received reason: trimmed of white space and line breaks, then lowercased.
std::optional<CloseReason> parse(std::string_view text);
std::optional<CloseReason> fromCode(int code);

}  // namespace closeReason
}  // namespace aidra
