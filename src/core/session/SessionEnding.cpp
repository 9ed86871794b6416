/*
 * Classifies how a session ended and gives each ending its texts. fromClose works from a WebSocket
 * close code and reason, and fromError works from an exception; both produce one of the Kind
 * cases. For that kind, the rows table supplies the close reason the host sends, the translated
 * message for the person at the host, and the log line. The table is indexed by the Kind value,
 * and a static_assert checks at compile time that the order matches.
 */
#include "core/session/SessionEnding.hpp"

#include <array>
#include <system_error>
#include <utility>

#include <boost/system/system_error.hpp>

#include "core/http/HTTPTransport.hpp"
#include "core/l10n/AidraLocalization.hpp"
#include "core/proto/ProtoError.hpp"
#include "core/text/UnicodeText.hpp"

namespace aidra {

namespace {

using Kind = SessionEnding::Kind;

// Maps each close reason to its ending; a value outside the switch falls through to unknown.
Kind endingOf(CloseReason reason) {
    switch (reason) {
        case CloseReason::operatorClosed: return Kind::closedByOperator;
        case CloseReason::clientClosed: return Kind::closedByClient;
        case CloseReason::protocolError: return Kind::protocolMismatch;
        case CloseReason::fingerprintRejected: return Kind::fingerprintRejected;
        case CloseReason::hostIdentityRejected: return Kind::hostIdentityRejected;
        case CloseReason::sessionExpired: return Kind::expired;
        case CloseReason::relayUnavailable: return Kind::relayUnavailable;
        case CloseReason::creditsExhausted: return Kind::creditsExhausted;
    }
    return Kind::unknown;
}

// Up to four fragments per ending; unused slots stay empty and are skipped by the search.
struct FragmentRule {
    std::array<std::string_view, 4> fragments;
    Kind ending;
};

// Searched in this order; the first group with a hit decides.
const std::array<FragmentRule, 4> fragmentRules{{
    {{"expir"}, Kind::expired},
    {{"fingerprint", "empreinte"}, Kind::fingerprintRejected},
    {{"operator", "opérateur", "operateur"}, Kind::closedByOperator},
    {{"unavailable", "shutdown", "restart", "maintenance"}, Kind::relayUnavailable},
}};

// Lowercases, then composes, and looks for each fragment as a substring, so "Session expired" and
// "EXPIRATION" both give expired. The rules are tried in order, so a reason holding both "expir"
// and "operator" gives expired.
std::optional<Kind> endingFromFreeText(std::string_view reason) {
    // Composed once here so that a decomposed "é" matches the fragments too.
    const std::string text = unicodeText::composed(unicodeText::lowercased(reason));
    for (const auto& rule : fragmentRules) {
        for (std::string_view fragment : rule.fragments) {
            if (!fragment.empty() && text.find(fragment) != std::string::npos) return rule.ending;
        }
    }
    return std::nullopt;
}

// One row per ending, in the order of the cases: the close reason the host sends
// (none: plain cancel, 1001), the text for the person at the host ("{0}": the advice
// line; a second text for an enrolled host where the two differ) and the log text
// ("{0}": the detail). The detail never reaches the person at the host.
struct Row {
    Kind kind;
    std::optional<CloseReason> sent;
    TranslationKey client;
    // Used only when clientMessage gets enrolled true; fingerprintRejected is the only row that
    // sets it.
    std::optional<TranslationKey> clientEnrolled;
    TranslationKey log;
};

// Each row's position must equal its Kind value, since rowOf indexes by that value. A new case
// needs its row at the same place.
constexpr std::array<Row, 13> rows{{
    {Kind::securityRefused, CloseReason::protocolError,
     "Quelque chose d'anormal s'est produit sur la connexion et la séance a été arrêtée par sécurité. Personne ne "
     "voit plus votre écran. Rappelez votre interlocuteur sur son numéro habituel pour recommencer.",
     std::nullopt, "trame refusée par le chiffrement : {0}"},
    {Kind::unknown, std::nullopt, "La séance s'est arrêtée. Rappelez votre interlocuteur pour recommencer ; {0}",
     std::nullopt, "cause non reconnue : {0}"},
    {Kind::normal, std::nullopt, "La séance est terminée. Vous pouvez refermer cette fenêtre.", std::nullopt,
     "fermeture propre"},
    {Kind::expired, CloseReason::sessionExpired,
     "La séance a duré plus longtemps que prévu et s'est arrêtée toute seule. Rappelez votre interlocuteur : {0}",
     std::nullopt, "session expirée (§5, 4408 session_expired)"},
    {Kind::closedByOperator, std::nullopt,
     "Votre interlocuteur a mis fin à la séance. Si ce n'était pas prévu, rappelez-le : {0}", std::nullopt,
     "session close par l'opérateur (4001 operator_closed)"},
    {Kind::closedByClient, CloseReason::clientClosed,
     "La séance a été arrêtée depuis votre poste. Si ce n'était pas voulu, rappelez votre interlocuteur : {0}",
     std::nullopt, "session close par le poste client (4002 client_closed)"},
    {Kind::protocolMismatch, CloseReason::protocolError,
     "Votre version d'Ostrel Aidra et celle de votre interlocuteur ne s'entendent pas, la séance est arrêtée. "
     "Rappelez-le : il vous indiquera la version à installer.",
     std::nullopt, "désaccord de protocole (4400 protocol_error)"},
    {Kind::relayUnavailable, std::nullopt,
     "Notre service d'assistance ne répond pas pour le moment, la séance est arrêtée. Patientez quelques minutes, "
     "puis rappelez votre interlocuteur pour recommencer.",
     std::nullopt, "relais indisponible (4503 relay_unavailable)"},
    {Kind::creditsExhausted, CloseReason::creditsExhausted,
     "Votre prestataire doit recharger les crédits de son organisation. La séance est arrêtée ; rappelez votre "
     "interlocuteur pour la suite.",
     std::nullopt, "crédits de l’organisation insuffisants"},
    {Kind::fingerprintRejected, CloseReason::fingerprintRejected,
     "Vous avez indiqué que le code de vérification ne correspondait pas : la séance a été arrêtée immédiatement et "
     "personne n'a vu votre écran. C'est la bonne réaction. Rappelez votre interlocuteur sur son numéro habituel "
     "pour recommencer.",
     TranslationKey("Vous avez refusé le partage de votre écran : la séance a été arrêtée immédiatement et personne "
                    "n'a rien vu. C'est la bonne réaction si vous aviez le moindre doute. Rappelez votre "
                    "interlocuteur sur son numéro habituel pour recommencer."),
     "empreinte refusée par le client (§5)"},
    {Kind::hostIdentityRejected, CloseReason::hostIdentityRejected,
     "Le service n’a pas pu vérifier l’identité de ce Mac. La séance est arrêtée : aucun écran n’a été partagé. "
     "Vérifiez la date et l’heure et contactez votre prestataire habituel. Si le problème persiste ou si le "
     "rattachement a changé sans votre accord, ne rattachez pas ce Mac avant vérification.",
     std::nullopt, "identité de poste non reconnue (§5 bis)"},
    {Kind::consentTimedOut, CloseReason::sessionExpired,
     "Vous n'avez pas répondu à la demande d'accord : la séance a été arrêtée par précaution et personne n'a vu "
     "votre écran. Rappelez votre interlocuteur quand vous serez disponible : {0}",
     std::nullopt, "aucune réponse à la porte de consentement (§5, fermé en 4408)"},
    {Kind::networkLost, std::nullopt,
     "La connexion à Internet a été perdue, la séance est arrêtée. Vérifiez votre connexion, puis rappelez votre "
     "interlocuteur pour recommencer.",
     std::nullopt, "lien réseau perdu"},
}};

// Checks at compile time that row i holds the case with value i; a reordered or missing row stops
// the build.
constexpr bool rowsFollowCases() {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (static_cast<std::size_t>(rows[i].kind) != i) return false;
    return true;
}
static_assert(rowsFollowCases());

// There is no range check: kind must be one of the declared cases, each of which has a row.
const Row& rowOf(Kind kind) { return rows[static_cast<std::size_t>(kind)]; }

bool isNetworkError(const std::exception& error) {
    // The Linux stand-ins for the URL-loading and POSIX error domains: the HTTP
    // transport's failures and system errors (errno, Boost.Asio and Beast).
    return dynamic_cast<const http::HTTPTransportError*>(&error) != nullptr ||
           dynamic_cast<const std::system_error*>(&error) != nullptr ||
           dynamic_cast<const boost::system::system_error*>(&error) != nullptr;
}

}  // namespace

// what_ is built from logDescription, which reads kind_ and detail_, so those two must be
// initialised first.
SessionEnding::SessionEnding(Kind kind, std::string detail)
    : kind_(kind), detail_(std::move(detail)), what_(logDescription()) {}

// A non-empty reason decides first, as an exact close-reason word and then through a free-text
// fragment. Only after that does the code decide, first as a known close-reason code and then as a
// standard WebSocket code.
SessionEnding SessionEnding::fromClose(int closeCode, std::optional<std::string_view> reason) {
    if (reason && !reason->empty()) {
        if (const auto word = closeReason::parse(*reason)) return of(endingOf(*word));
        if (const auto ending = endingFromFreeText(*reason)) return of(*ending);
    }
    if (const auto byCode = closeReason::fromCode(closeCode)) return of(endingOf(*byCode));
    switch (closeCode) {
        case 1000: return normal();
        case 1001:
        case 1011:
        case 1012:
        // Going away, internal error, service restart and try again later all read as the relay
        // being unavailable.
        case 1013: return of(Kind::relayUnavailable);
        // Any other code, such as 1006, becomes unknown with the code number in the detail.
        default: return unknown(tr("code de fermeture {0}", {std::to_string(closeCode)}));
    }
}

// A null pointer means no error and ends normally; a thrown value not derived from std::exception
// becomes unknown.
SessionEnding SessionEnding::fromError(std::exception_ptr error, const ErrorMapping& higherLayer) {
    if (!error) return normal();
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return fromError(e, higherLayer);
    } catch (...) {
        return unknown("erreur sans description");
    }
}

SessionEnding SessionEnding::fromError(const std::exception& error, const ErrorMapping& higherLayer) {
    // An ending thrown as an exception is returned as is, ahead of the higher layer's mapping.
    if (const auto* ending = dynamic_cast<const SessionEnding*>(&error)) return *ending;
    // The caller's mapping runs before the protocol and network checks, so it can override how
    // those errors are classified. Returning none passes the error on.
    if (higherLayer) {
        if (auto mapped = higherLayer(error)) return std::move(*mapped);
    }
    if (const auto* proto = dynamic_cast<const ProtoError*>(&error)) {
        switch (proto->kind()) {
            case ProtoError::Kind::replayedSequence:
            case ProtoError::Kind::aead:
            // Replay, AEAD and non-contributory key failures mean the encrypted channel rejected a
            // frame. They end as securityRefused, which sends protocolError; other protocol errors
            // are unknown.
            case ProtoError::Kind::nonContributoryKey: return securityRefused(proto->description());
            default: return unknown(proto->description());
        }
    }
    // Checked after the protocol errors, so a protocol error that also derives from a system error
    // type still follows its protocol kind.
    if (isNetworkError(error)) return networkLost();
    return unknown(error.what());
}

// Taken from the row: none for unknown, normal, closedByOperator, relayUnavailable and
// networkLost.
std::optional<CloseReason> SessionEnding::closeReason() const { return rowOf(kind_).sent; }

// The advice depends on enrolment. An enrolled host is told the other side can restart the session
// when wanted; any other host is told it will get a new code.
std::string SessionEnding::clientMessage(bool enrolled) const {
    const std::string advice = enrolled ? tr("il pourra relancer la séance quand vous voudrez.")
                                        : tr("il vous donnera un nouveau code.");
    const Row& row = rowOf(kind_);
    // The enrolled variant is used only when the row has one; otherwise enrolled and other hosts
    // share the same text.
    const TranslationKey text = enrolled && row.clientEnrolled ? *row.clientEnrolled : row.client;
    // Texts without "{0}" ignore the argument.
    return tr(text, {advice});
}

// The detail goes only into the log text; for rows whose log text has no {0}, such as normal, it
// is dropped.
std::string SessionEnding::logDescription() const { return tr(rowOf(kind_).log, {detail_}); }

}  // namespace aidra
