#pragma once
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/session/ClientReadableError.hpp"
#include "core/session/CloseReason.hpp"

namespace aidra {

// How a session, a tunnel or an enrolment ended, seen from the host side. Thrown or
// handed around as an error value; equal when the case and, for the two cases with
// a detail, the detail are equal.
class SessionEnding : public std::exception, public ClientReadableError {
public:
    enum class Kind : std::uint8_t {
        securityRefused,  // detail
        unknown,          // detail
        normal,
        expired,
        closedByOperator,
        closedByClient,
        protocolMismatch,
        relayUnavailable,
        creditsExhausted,
        fingerprintRejected,
        hostIdentityRejected,
        consentTimedOut,
        networkLost,
    };

    static SessionEnding securityRefused(std::string detail) { return {Kind::securityRefused, std::move(detail)}; }
    static SessionEnding unknown(std::string detail) { return {Kind::unknown, std::move(detail)}; }
    // Every case without detail; `kind` must not be securityRefused or unknown.
    static SessionEnding of(Kind kind) { return {kind, {}}; }
    static SessionEnding normal() { return of(Kind::normal); }
    static SessionEnding networkLost() { return of(Kind::networkLost); }

    // Rows that turn an error type of a higher layer (the tunnel's own error) into an
    // ending; none when the error is not theirs.
    using ErrorMapping = std::function<std::optional<SessionEnding>(const std::exception&)>;

    // The ending a close received from the relay stands for: the reason as a wire word
    // (trimmed, lowercased), then fragments of free text, then the code.
    static SessionEnding fromClose(int closeCode, std::optional<std::string_view> reason);

    // The ending an error stands for: none is normal, an ending is itself, then
    // `higherLayer` (the tunnel's rows), protocol errors, network errors, and unknown
    // with the error's text for anything else.
    static SessionEnding fromError(std::exception_ptr error, const ErrorMapping& higherLayer = {});
    static SessionEnding fromError(const std::exception& error, const ErrorMapping& higherLayer = {});

    Kind kind() const noexcept { return kind_; }
    // Only securityRefused and unknown carry one.
    const std::string& detail() const noexcept { return detail_; }

    // What the host sends when it closes its tunnel with this ending; none: plain cancel (1001).
    std::optional<CloseReason> closeReason() const;

    using ClientReadableError::clientMessage;
    std::string clientMessage(bool enrolled) const override;
    std::string logDescription() const override;
    const char* what() const noexcept override { return what_.c_str(); }

    friend bool operator==(const SessionEnding& a, const SessionEnding& b) {
        return a.kind_ == b.kind_ && a.detail_ == b.detail_;
    }

private:
    SessionEnding(Kind kind, std::string detail);

    Kind kind_;
    std::string detail_;
    std::string what_;
};

}  // namespace aidra
