#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace aidra {

// The lines of the notice that tells the person at the host that a forced session is
// running, built from the runtime's forcedSessionStarted event. The operator and the
// reason arrive already cleaned and are inserted unchanged.
struct ForcedSessionText {
    ForcedSessionText() = delete;

    static const std::string& title();
    static std::string body(std::string_view operatorName);
    // None for a reason that is absent or empty; a reason of spaces is shown as it is.
    static std::optional<std::string> reasonLine(std::optional<std::string_view> reason);
    static const std::string& missingReason();
    static const std::string& stopHint();

    // Title, body, the reason line or the missing-reason line, stop hint.
    static std::vector<std::string> lines(std::string_view operatorName, std::optional<std::string_view> reason);
};

// The lines of the notice about a forced attempt that this host refused, built from
// the runtime's forcedSessionRefused event.
struct ForcedRefusalText {
    ForcedRefusalText() = delete;

    static const std::string& title();
    static std::string body(std::string_view operatorName);
    static const std::string& cause(bool enrolled);
    // None for a reason that is absent or empty.
    static std::optional<std::string> reasonLine(std::optional<std::string_view> reason);
    static const std::string& advice();

    // Title, body, cause, the reason line only when there is a reason, advice: 4 or 5 lines.
    static std::vector<std::string> lines(std::string_view operatorName, std::optional<std::string_view> reason,
                                          bool enrolled);
};

}  // namespace aidra
