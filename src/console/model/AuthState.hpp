#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace aidra {

// Where the console's sign-in stands.
class AuthState {
public:
    enum class Case : std::uint8_t {
        totp,             // the service asked for a one-time code; challenge() goes back with it
        restoring,        // the stored session has not been looked at yet
        loggedOut,        // the sign-in view is shown
        authenticating,   // a sign-in request is under way
        awaitingBrowser,  // the sign-in page is open in the browser; its confirmation is polled
        authenticated,
    };

    static AuthState totp(std::string challenge) { return AuthState(Case::totp, std::move(challenge)); }
    static AuthState restoring() { return AuthState(Case::restoring); }
    static AuthState loggedOut() { return AuthState(Case::loggedOut); }
    static AuthState authenticating() { return AuthState(Case::authenticating); }
    static AuthState awaitingBrowser() { return AuthState(Case::awaitingBrowser); }
    static AuthState authenticated() { return AuthState(Case::authenticated); }

    Case kind() const noexcept { return case_; }
    bool is(Case c) const noexcept { return case_ == c; }
    // The challenge of totp; empty for the other cases.
    const std::string& challenge() const noexcept { return challenge_; }

    // "totp", "restoring", "loggedOut", "authenticating", "awaitingBrowser", "authenticated".
    static std::string_view name(Case c) noexcept;
    std::string_view name() const noexcept { return name(case_); }

    // Same case and, for totp, the same challenge text.
    friend bool operator==(const AuthState&, const AuthState&) = default;

private:
    explicit AuthState(Case c, std::string challenge = {}) : case_(c), challenge_(std::move(challenge)) {}

    Case case_;
    std::string challenge_;
};

}  // namespace aidra
