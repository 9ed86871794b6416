/*
 * Tests how SessionEnding turns a close code and an optional reason, or a caught exception, into
 * an ending kind, and how it turns each kind back into a close reason and into texts for the
 * client and the log. Each test builds a table of rows and checks every row in a loop. The
 * streamed inputs name the row that failed. The close-code rows also feed the exception test,
 * where a higher-layer error carrying 4403 has to end as fingerprintRejected. A last test checks
 * that MediaUnavailable texts ignore enrolment.
 */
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

// One row of the close table. A reason of nullopt means no reason was sent, which is not the same
// as an empty string: {4401, ""} still falls back to the code.
struct CloseCase {
    int code;
    std::optional<std::string> reason;
    SessionEnding expected;
};

// The rows set the order of precedence. A recognised reason beats the code, whether it is a wire
// word after trimming Unicode white space and folding case, or a fragment found in free text,
// accented or decomposed. A reason that matches nothing, blank ones included, leaves the choice to
// the code. A code with no mapping gives unknown with the detail "code de fermeture N", so {-1}
// gives "code de fermeture -1".
TEST(SessionEndingTest, FromCloseTable) {
    // The static factory is held as a plain function value so that each row stays short.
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
        // fromClose takes an optional string_view. This view points into c.reason, which lives
        // longer than the call.
        const auto reason = c.reason ? std::optional<std::string_view>(*c.reason) : std::nullopt;
        EXPECT_EQ(SessionEnding::fromClose(c.code, reason), c.expected)
            << c.code << " " << c.reason.value_or("(none)");
    }
}

// For an unknown ending, logDescription puts "cause non reconnue : " in front of the detail.
// what() returns the same text, so logging the exception and logging the ending read alike.
TEST(SessionEndingTest, UnknownCodeLogText) {
    const auto ending = SessionEnding::fromClose(1006, std::nullopt);
    EXPECT_EQ(ending.detail(), "code de fermeture 1006");
    EXPECT_EQ(ending.logDescription(), "cause non reconnue : code de fermeture 1006");
    EXPECT_STREQ(ending.what(), "cause non reconnue : code de fermeture 1006");
}

// closeReason gives the reason this side sends when it closes. Both expired and consentTimedOut
// give sessionExpired. Every security refusal gives protocolError. The normal, unknown,
// closedByOperator, relayUnavailable and networkLost endings send no reason.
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
    // A consent timeout closes with 4408. In the close table that code maps back to expired, not
    // to consentTimedOut.
    EXPECT_EQ(closeReason::code(*SessionEnding::of(K::consentTimedOut).closeReason()), 4408);
}

// Stands in for an error type of a higher layer (the tunnel's).
struct LayerError : std::exception {
    // This is the close code that the mapping below passes to fromClose.
    int code = 0;
    const char* what() const noexcept override { return "erreur de couche"; }
};

TEST(SessionEndingTest, FromErrorTable) {
    // Stands for the higher layer's translator. fromError asks it first. It answers only for
    // LayerError and gives nullopt for any other error, so SessionEnding's own rules decide those.
    const auto mapping = [](const std::exception& e) -> std::optional<SessionEnding> {
        if (const auto* l = dynamic_cast<const LayerError*>(&e)) return SessionEnding::fromClose(l->code, std::nullopt);
        return std::nullopt;
    };
    LayerError closed;
    // 4403 maps to fingerprintRejected, as the close table shows.
    closed.code = 4403;
    struct Case {
        const char* name;
        std::exception_ptr error;
        SessionEnding expected;
    };
    // A null exception_ptr means a normal end, and a thrown SessionEnding comes back unchanged.
    // Replayed-sequence, AEAD and non-contributory-key ProtoErrors become securityRefused with the
    // error's description, while a short frame becomes unknown. Connection errors from std,
    // Boost.Asio and the HTTP transport become networkLost. Any other exception becomes unknown
    // with its what() text.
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

// clientMessage takes whether the host is enrolled, and with no argument it assumes not enrolled.
// The fingerprint-rejected texts differ between the two cases.
TEST(SessionEndingTest, ClientMessagesFollowEnrolment) {
    const auto rejected = SessionEnding::of(K::fingerprintRejected);
    EXPECT_NE(rejected.clientMessage(true), rejected.clientMessage(false));
    EXPECT_EQ(rejected.clientMessage(), rejected.clientMessage(false));
    const auto byOperator = SessionEnding::of(K::closedByOperator);
    // An enrolled host is told the operator can start the session again. A host that is not
    // enrolled is told it will get a new code.
    EXPECT_NE(byOperator.clientMessage(true).find("il pourra relancer la séance quand vous voudrez."), std::string::npos);
    EXPECT_NE(byOperator.clientMessage().find("il vous donnera un nouveau code."), std::string::npos);
    // The detail never reaches the person at the host.
    const auto refused = SessionEnding::securityRefused("clé 0xDEAD");
    // The detail given to securityRefused appears only in the log text, after the prefix "trame
    // refusée par le chiffrement : ".
    EXPECT_EQ(refused.clientMessage().find("0xDEAD"), std::string::npos);
    EXPECT_EQ(refused.logDescription(), "trame refusée par le chiffrement : clé 0xDEAD");
}

// Every ending's texts, French exactly as the person at the host and the log read them.
TEST(SessionEndingTest, TextTable) {
    const std::string later = "il pourra relancer la séance quand vous voudrez.";
    const std::string newCode = "il vous donnera un nouveau code.";
    // Each pair is (not enrolled, enrolled). same uses one text for both.
    const auto same = [](std::string text) { return std::pair{text, text}; };
    // Adds the new-code advice for a host that is not enrolled and the relaunch advice for an
    // enrolled one, directly after the text's final "; " or ": ".
    const auto withAdvice = [&](const std::string& text) { return std::pair{text + newCode, text + later}; };
    struct Case {
        SessionEnding ending;
        std::pair<std::string, std::string> client;  // host not enrolled, host enrolled
        std::string log;
    };
    const std::vector<Case> cases{
        {SessionEnding::securityRefused("rejeu 7"),
         same("Quelque chose d'anormal s'est produit sur la connexion et la séance a été arrêtée par sécurité. Personne "
              "ne voit plus votre écran. Rappelez votre interlocuteur sur son numéro habituel pour recommencer."),
         "trame refusée par le chiffrement : rejeu 7"},
        {SessionEnding::unknown("code de fermeture 1006"),
         withAdvice("La séance s'est arrêtée. Rappelez votre interlocuteur pour recommencer ; "),
         "cause non reconnue : code de fermeture 1006"},
        {SessionEnding::normal(), same("La séance est terminée. Vous pouvez refermer cette fenêtre."), "fermeture propre"},
        {SessionEnding::of(K::expired),
         withAdvice("La séance a duré plus longtemps que prévu et s'est arrêtée toute seule. Rappelez votre "
                    "interlocuteur : "),
         "session expirée (§5, 4408 session_expired)"},
        {SessionEnding::of(K::closedByOperator),
         withAdvice("Votre interlocuteur a mis fin à la séance. Si ce n'était pas prévu, rappelez-le : "),
         "session close par l'opérateur (4001 operator_closed)"},
        {SessionEnding::of(K::closedByClient),
         withAdvice("La séance a été arrêtée depuis votre poste. Si ce n'était pas voulu, rappelez votre "
                    "interlocuteur : "),
         "session close par le poste client (4002 client_closed)"},
        {SessionEnding::of(K::protocolMismatch),
         same("Votre version d'Ostrel Aidra et celle de votre interlocuteur ne s'entendent pas, la séance est arrêtée. "
              "Rappelez-le : il vous indiquera la version à installer."),
         "désaccord de protocole (4400 protocol_error)"},
        {SessionEnding::of(K::relayUnavailable),
         same("Notre service d'assistance ne répond pas pour le moment, la séance est arrêtée. Patientez quelques "
              "minutes, puis rappelez votre interlocuteur pour recommencer."),
         "relais indisponible (4503 relay_unavailable)"},
        {SessionEnding::of(K::creditsExhausted),
         same("Votre prestataire doit recharger les crédits de son organisation. La séance est arrêtée ; rappelez "
              "votre interlocuteur pour la suite."),
         "crédits de l’organisation insuffisants"},
        {SessionEnding::of(K::fingerprintRejected),
         {"Vous avez indiqué que le code de vérification ne correspondait pas : la séance a été arrêtée immédiatement "
          "et personne n'a vu votre écran. C'est la bonne réaction. Rappelez votre interlocuteur sur son numéro "
          "habituel pour recommencer.",
          "Vous avez refusé le partage de votre écran : la séance a été arrêtée immédiatement et personne n'a rien vu. "
          "C'est la bonne réaction si vous aviez le moindre doute. Rappelez votre interlocuteur sur son numéro "
          "habituel pour recommencer."},
         "empreinte refusée par le client (§5)"},
        {SessionEnding::of(K::hostIdentityRejected),
         same("Le service n’a pas pu vérifier l’identité de ce Mac. La séance est arrêtée : aucun écran n’a été "
              "partagé. Vérifiez la date et l’heure et contactez votre prestataire habituel. Si le problème persiste "
              "ou si le rattachement a changé sans votre accord, ne rattachez pas ce Mac avant vérification."),
         "identité de poste non reconnue (§5 bis)"},
        {SessionEnding::of(K::consentTimedOut),
         withAdvice("Vous n'avez pas répondu à la demande d'accord : la séance a été arrêtée par précaution et "
                    "personne n'a vu votre écran. Rappelez votre interlocuteur quand vous serez disponible : "),
         "aucune réponse à la porte de consentement (§5, fermé en 4408)"},
        {SessionEnding::networkLost(),
         same("La connexion à Internet a été perdue, la séance est arrêtée. Vérifiez votre connexion, puis rappelez "
              "votre interlocuteur pour recommencer."),
         "lien réseau perdu"},
    };
    // There are 13 rows, one for each ending kind, so a kind with no texts fails here.
    ASSERT_EQ(cases.size(), 13u) << "one row per ending";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& [ending, client, log] = cases[i];
        // A row's index must equal its kind's numeric value, so a new kind needs a row at its own
        // place in the enum order.
        ASSERT_EQ(static_cast<std::size_t>(ending.kind()), i) << "rows in the order of the cases";
        EXPECT_EQ(ending.clientMessage(false), client.first) << log;
        EXPECT_EQ(ending.clientMessage(true), client.second) << log;
        EXPECT_EQ(ending.clientMessage(), client.first) << log;
        EXPECT_EQ(ending.logDescription(), log);
        EXPECT_STREQ(ending.what(), log.c_str());
        // The ending travels as an error of its own kind.
        const ClientReadableError& readable = ending;
        EXPECT_EQ(readable.clientMessage(), client.first);
    }
}

// A media error gives the same client text whether or not the host is enrolled. Its log text is
// the label for its kind, " : ", then the inner text.
TEST(MediaUnavailableTest, TextsIgnoreEnrolmentAndCarryInnerError) {
    const MediaUnavailable e(MediaUnavailable::Kind::encoder, "session refusée");
    EXPECT_EQ(e.clientMessage(true), e.clientMessage(false));
    EXPECT_EQ(e.logDescription(), "encodeur indisponible : session refusée");
    EXPECT_EQ(MediaUnavailable(MediaUnavailable::Kind::format, "avcC").logDescription(), "format inexploitable : avcC");
}

}  // namespace
}  // namespace aidra
