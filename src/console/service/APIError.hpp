#pragma once
// A failed service call: a kind the console branches on, the HTTP status (0 when
// the client refused or failed on its own), the service's error code, and a
// message already translated into the interface language.
//
//   try { client.me(); } catch (const aidra::APIError& e) {
//       if (e.kind() == aidra::APIError::Kind::unauthenticated) ...;
//       show(e.message());
//   }
#include <exception>
#include <optional>
#include <string>

#include "core/l10n/AidraLanguage.hpp"
#include "core/l10n/TranslationKey.hpp"

namespace aidra {

class APIError : public std::exception {
public:
    enum class Kind {
        unreachable,
        unauthenticated,
        invalidCredentials,
        rateLimited,
        unavailable,
        notFound,
        conflict,
        forbidden,
        badRequest,
        unexpected,
        malformedResponse,
    };

    APIError(Kind kind, int status, std::optional<std::string> code, std::string message);

    Kind kind() const noexcept { return kind_; }
    int status() const noexcept { return status_; }
    // Cleaned of anything unsafe to show or log (the service's codes are plain words).
    const std::optional<std::string>& code() const noexcept { return code_; }
    const std::string& message() const noexcept { return message_; }
    const std::string& description() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }
    bool operator==(const APIError& other) const {
        return kind_ == other.kind_ && status_ == other.status_ && code_ == other.code_ && message_ == other.message_;
    }

    // The answer to an HTTP error status: kind and message chosen by status, then
    // by the service's code ({"error": code}); the claim flag turns a 404 into the
    // unknown-session-code text.
    static APIError forResponse(int status, const std::string& body, bool claim,
                                AidraLanguage language = AidraLanguage::current());
    // "Le service a rendu une réponse inattendue ({0})…" with the translated detail.
    static APIError malformed(TranslationKey detail, AidraLanguage language = AidraLanguage::current());
    // The transport gave no HTTP answer; `displayName` is the service address's.
    static APIError unreachable(const std::string& displayName, AidraLanguage language = AidraLanguage::current());

    // Translated once, at first use (into all three languages).
    static const std::string& invalidCredentialsMessage(AidraLanguage language = AidraLanguage::current());
    static const std::string& reasonRequiredMessage(AidraLanguage language = AidraLanguage::current());
    static const std::string& forceNotAllowedMessage(AidraLanguage language = AidraLanguage::current());
    static const std::string& hostOfflineMessage(AidraLanguage language = AidraLanguage::current());
    static const std::string& unknownSessionCodeMessage(AidraLanguage language = AidraLanguage::current());
    static const std::string& enrolmentCodeMessage(AidraLanguage language = AidraLanguage::current());

    // Longest service code kept, in scalars.
    static constexpr std::size_t codeLimit = 64;
    // An error body is read for its code only up to this size ({"error": code}
    // is a few dozen bytes); a longer one, or one nested deeper than the
    // answers' depth limit, only loses the code.
    static constexpr std::size_t errorBodyLimit = 4096;

private:
    Kind kind_;
    int status_;
    std::optional<std::string> code_;
    std::string message_;
};

}  // namespace aidra
