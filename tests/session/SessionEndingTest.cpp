#include <gtest/gtest.h>

#include <system_error>

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

#include "core/http/HTTPTransport.hpp"
#include "core/proto/ProtoError.hpp"
#include "core/session/MediaUnavailable.hpp"
#include "core/session/SessionEnding.hpp"

namespace aidra {
namespace {

using K = SessionEnding::Kind;

struct CloseCase {
    int code;
    std::optional<std::string> reason;
    SessionEnding expected;
};

TEST(SessionEndingTest, FromCloseTable) {
    const auto of = SessionEnding::of;
    const std::vector<CloseCase> cases{
        // Wire words, trimmed and case-folded; the reason wins over the code.
        {1000, std::nullopt, SessionEnding::normal()},
        {1000, "client_closed", of(K::closedByClient)},
        {4400, " \tSession_Expired\n", of(K::expired)},
        {1000, "\u00A0OPERATOR_CLOSED\u2029", of(K::closedByOperator)},
        {1000, "protocol_error", of(K::protocolMismatch)},
        {1000, "fingerprint_rejected", of(K::fingerprintRejected)},
        {1000, "host_identity_rejected", of(K::hostIdentityRejected)},
        {1000, "relay_unavailable", of(K::relayUnavailable)},
        {1000, "credits_exhausted", of(K::creditsExhausted)},
        // Fragments of free text, in order; they win over the code.
        {4400, "Relay maintenance tonight", of(K::relayUnavailable)},
        {4400, "fingerprint expired", of(K::expired)},
        {1000, "Empreinte refusée", of(K::fingerprintRejected)},
        {1000, "Fermé par l'Opérateur", of(K::closedByOperator)},
        {1000, "FERMÉ PAR L'OPÉRATEUR", of(K::closedByOperator)},
        {1000, "ferme par l'operateur", of(K::closedByOperator)},
        {1000, "ferme par l'ope\u0301rateur", of(K::closedByOperator)},   // decomposed é
        {1000, "FERMÉ PAR L'OPE\u0301RATEUR", of(K::closedByOperator)},  // decomposed capital É
        {1000, "operator left", of(K::closedByOperator)},
        {1000, "server shutdown", of(K::relayUnavailable)},
        {1000, "restart pending", of(K::relayUnavailable)},
        {1000, "service unavailable", of(K::relayUnavailable)},
        {4001, "something else", of(K::closedByOperator)},  // no fragment: the code decides
        // White space only is a reason that matches nothing: the code decides.
        {4503, "   ", of(K::relayUnavailable)},
        {4503, "", of(K::relayUnavailable)},
        // Codes.
        {4001, std::nullopt, of(K::closedByOperator)},
        {4002, std::nullopt, of(K::closedByClient)},
        {4400, std::nullopt, of(K::protocolMismatch)},
        {4402, std::nullopt, of(K::creditsExhausted)},
        {4403, std::nullopt, of(K::fingerprintRejected)},
        {4404, std::nullopt, of(K::hostIdentityRejected)},
        {4408, std::nullopt, of(K::expired)},
        {4503, std::nullopt, of(K::relayUnavailable)},
        {1001, std::nullopt, of(K::relayUnavailable)},
        {1011, std::nullopt, of(K::relayUnavailable)},
        {1012, std::nullopt, of(K::relayUnavailable)},
        {1013, std::nullopt, of(K::relayUnavailable)},
        {1006, std::nullopt, SessionEnding::unknown("code de fermeture 1006")},
        {4000, std::nullopt, SessionEnding::unknown("code de fermeture 4000")},
        {4401, "", SessionEnding::unknown("code de fermeture 4401")},
        {-1, std::nullopt, SessionEnding::unknown("code de fermeture -1")},
    };
    for (const auto& c : cases) {
        const auto reason = c.reason ? std::optional<std::string_view>(*c.reason) : std::nullopt;
        EXPECT_EQ(SessionEnding::fromClose(c.code, reason), c.expected)
            << c.code << " " << c.reason.value_or("(none)");
    }
}

TEST(SessionEndingTest, UnknownCodeLogText) {
    const auto ending = SessionEnding::fromClose(1006, std::nullopt);
    EXPECT_EQ(ending.detail(), "code de fermeture 1006");
    EXPECT_EQ(ending.logDescription(), "cause non reconnue : code de fermeture 1006");
    EXPECT_STREQ(ending.what(), "cause non reconnue : code de fermeture 1006");
}

TEST(SessionEndingTest, CloseReasonTable) {
    const std::vector<std::pair<SessionEnding, std::optional<CloseReason>>> cases{
        {SessionEnding::securityRefused("x"), CloseReason::protocolError},
        {SessionEnding::of(K::protocolMismatch), CloseReason::protocolError},
        {SessionEnding::of(K::closedByClient), CloseReason::clientClosed},
        {SessionEnding::of(K::expired), CloseReason::sessionExpired},
        {SessionEnding::of(K::consentTimedOut), CloseReason::sessionExpired},
        {SessionEnding::of(K::creditsExhausted), CloseReason::creditsExhausted},
        {SessionEnding::of(K::fingerprintRejected), CloseReason::fingerprintRejected},
        {SessionEnding::of(K::hostIdentityRejected), CloseReason::hostIdentityRejected},
        {SessionEnding::unknown("x"), std::nullopt},
        {SessionEnding::normal(), std::nullopt},
        {SessionEnding::of(K::closedByOperator), std::nullopt},
        {SessionEnding::of(K::relayUnavailable), std::nullopt},
        {SessionEnding::networkLost(), std::nullopt},
    };
    for (const auto& [ending, reason] : cases) EXPECT_EQ(ending.closeReason(), reason) << ending.what();
    EXPECT_EQ(closeReason::code(*SessionEnding::of(K::consentTimedOut).closeReason()), 4408);
}

// Stands in for an error type of a higher layer (the tunnel's).
struct LayerError : std::exception {
    int code = 0;
    const char* what() const noexcept override { return "erreur de couche"; }
};

TEST(SessionEndingTest, FromErrorTable) {
    const auto mapping = [](const std::exception& e) -> std::optional<SessionEnding> {
        if (const auto* l = dynamic_cast<const LayerError*>(&e)) return SessionEnding::fromClose(l->code, std::nullopt);
        return std::nullopt;
    };
    LayerError closed;
    closed.code = 4403;
    struct Case {
        const char* name;
        std::exception_ptr error;
        SessionEnding expected;
    };
    const std::vector<Case> cases{
        {"none", nullptr, SessionEnding::normal()},
        {"ending", std::make_exception_ptr(SessionEnding::of(K::creditsExhausted)), SessionEnding::of(K::creditsExhausted)},
        {"higher layer", std::make_exception_ptr(closed), SessionEnding::of(K::fingerprintRejected)},
        {"replay", std::make_exception_ptr(ProtoError::replayedSequence(3, 7)),
         SessionEnding::securityRefused(ProtoError::replayedSequence(3, 7).description())},
        {"aead", std::make_exception_ptr(ProtoError::aead()), SessionEnding::securityRefused(ProtoError::aead().description())},
        {"zero key", std::make_exception_ptr(ProtoError::nonContributoryKey()),
         SessionEnding::securityRefused(ProtoError::nonContributoryKey().description())},
        {"short frame", std::make_exception_ptr(ProtoError::shortFrame()),
         SessionEnding::unknown(ProtoError::shortFrame().description())},
        {"posix", std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::connection_reset))),
         SessionEnding::networkLost()},
        {"asio", std::make_exception_ptr(boost::system::system_error(boost::asio::error::connection_aborted)),
         SessionEnding::networkLost()},
        {"http", std::make_exception_ptr(http::HTTPTransportError(http::HTTPTransportError::Kind::timedOut, "")),
         SessionEnding::networkLost()},
        {"other", std::make_exception_ptr(std::runtime_error("panne")), SessionEnding::unknown("panne")},
        {"media", std::make_exception_ptr(MediaUnavailable(MediaUnavailable::Kind::capture, "refus")),
         SessionEnding::unknown(MediaUnavailable(MediaUnavailable::Kind::capture, "refus").what())},
    };
    for (const auto& c : cases) EXPECT_EQ(SessionEnding::fromError(c.error, mapping), c.expected) << c.name;
    // Without the higher layer's rows its error is just another error.
    EXPECT_EQ(SessionEnding::fromError(std::make_exception_ptr(closed)), SessionEnding::unknown("erreur de couche"));
}

TEST(SessionEndingTest, ClientMessagesFollowEnrolment) {
    const auto rejected = SessionEnding::of(K::fingerprintRejected);
    EXPECT_NE(rejected.clientMessage(true), rejected.clientMessage(false));
    EXPECT_EQ(rejected.clientMessage(), rejected.clientMessage(false));
    const auto byOperator = SessionEnding::of(K::closedByOperator);
    EXPECT_NE(byOperator.clientMessage(true).find("il pourra relancer la séance quand vous voudrez."), std::string::npos);
    EXPECT_NE(byOperator.clientMessage().find("il vous donnera un nouveau code."), std::string::npos);
    // The detail never reaches the person at the host.
    const auto refused = SessionEnding::securityRefused("clé 0xDEAD");
    EXPECT_EQ(refused.clientMessage().find("0xDEAD"), std::string::npos);
    EXPECT_EQ(refused.logDescription(), "trame refusée par le chiffrement : clé 0xDEAD");
}

TEST(MediaUnavailableTest, TextsIgnoreEnrolmentAndCarryInnerError) {
    const MediaUnavailable e(MediaUnavailable::Kind::encoder, "session refusée");
    EXPECT_EQ(e.clientMessage(true), e.clientMessage(false));
    EXPECT_EQ(e.logDescription(), "encodeur indisponible : session refusée");
    EXPECT_EQ(MediaUnavailable(MediaUnavailable::Kind::format, "avcC").logDescription(), "format inexploitable : avcC");
}

}  // namespace
}  // namespace aidra
