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

bool isNetworkError(const std::exception& error) {
    // The Linux stand-ins for the URL-loading and POSIX error domains: the HTTP
    // transport's failures and system errors (errno, Boost.Asio and Beast).
    return dynamic_cast<const http::HTTPTransportError*>(&error) != nullptr ||
           dynamic_cast<const std::system_error*>(&error) != nullptr ||
           dynamic_cast<const boost::system::system_error*>(&error) != nullptr;
}

}  // namespace

SessionEnding::SessionEnding(Kind kind, std::string detail)
    : kind_(kind), detail_(std::move(detail)), what_(logDescription()) {}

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
        case 1013: return of(Kind::relayUnavailable);
        default: return unknown(tr("code de fermeture {0}", {std::to_string(closeCode)}));
    }
}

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
    if (const auto* ending = dynamic_cast<const SessionEnding*>(&error)) return *ending;
    if (higherLayer) {
        if (auto mapped = higherLayer(error)) return std::move(*mapped);
    }
    if (const auto* proto = dynamic_cast<const ProtoError*>(&error)) {
        switch (proto->kind()) {
            case ProtoError::Kind::replayedSequence:
            case ProtoError::Kind::aead:
            case ProtoError::Kind::nonContributoryKey: return securityRefused(proto->description());
            default: return unknown(proto->description());
        }
    }
    if (isNetworkError(error)) return networkLost();
    return unknown(error.what());
}

std::optional<CloseReason> SessionEnding::closeReason() const {
    switch (kind_) {
        case Kind::securityRefused:
        case Kind::protocolMismatch: return CloseReason::protocolError;
        case Kind::closedByClient: return CloseReason::clientClosed;
        case Kind::expired:
        case Kind::consentTimedOut: return CloseReason::sessionExpired;
        case Kind::creditsExhausted: return CloseReason::creditsExhausted;
        case Kind::fingerprintRejected: return CloseReason::fingerprintRejected;
        case Kind::hostIdentityRejected: return CloseReason::hostIdentityRejected;
        case Kind::unknown:
        case Kind::normal:
        case Kind::closedByOperator:
        case Kind::relayUnavailable:
        case Kind::networkLost: break;
    }
    return std::nullopt;
}

std::string SessionEnding::clientMessage(bool enrolled) const {
    const std::string advice = enrolled ? tr("il pourra relancer la séance quand vous voudrez.")
                                        : tr("il vous donnera un nouveau code.");
    switch (kind_) {
        case Kind::securityRefused:
            return tr("Quelque chose d'anormal s'est produit sur la connexion et la séance a été arrêtée par sécurité. "
                      "Personne ne voit plus votre écran. Rappelez votre interlocuteur sur son numéro habituel pour "
                      "recommencer.");
        case Kind::unknown:
            return tr("La séance s'est arrêtée. Rappelez votre interlocuteur pour recommencer ; {0}", {advice});
        case Kind::normal: return tr("La séance est terminée. Vous pouvez refermer cette fenêtre.");
        case Kind::expired:
            return tr("La séance a duré plus longtemps que prévu et s'est arrêtée toute seule. Rappelez votre "
                      "interlocuteur : {0}",
                      {advice});
        case Kind::closedByOperator:
            return tr("Votre interlocuteur a mis fin à la séance. Si ce n'était pas prévu, rappelez-le : {0}", {advice});
        case Kind::closedByClient:
            return tr("La séance a été arrêtée depuis votre poste. Si ce n'était pas voulu, rappelez votre "
                      "interlocuteur : {0}",
                      {advice});
        case Kind::protocolMismatch:
            return tr("Votre version d'Ostrel Aidra et celle de votre interlocuteur ne s'entendent pas, la séance est "
                      "arrêtée. Rappelez-le : il vous indiquera la version à installer.");
        case Kind::relayUnavailable:
            return tr("Notre service d'assistance ne répond pas pour le moment, la séance est arrêtée. Patientez "
                      "quelques minutes, puis rappelez votre interlocuteur pour recommencer.");
        case Kind::creditsExhausted:
            return tr("Votre prestataire doit recharger les crédits de son organisation. La séance est arrêtée ; "
                      "rappelez votre interlocuteur pour la suite.");
        case Kind::fingerprintRejected:
            if (enrolled)
                return tr("Vous avez refusé le partage de votre écran : la séance a été arrêtée immédiatement et "
                          "personne n'a rien vu. C'est la bonne réaction si vous aviez le moindre doute. Rappelez "
                          "votre interlocuteur sur son numéro habituel pour recommencer.");
            return tr("Vous avez indiqué que le code de vérification ne correspondait pas : la séance a été arrêtée "
                      "immédiatement et personne n'a vu votre écran. C'est la bonne réaction. Rappelez votre "
                      "interlocuteur sur son numéro habituel pour recommencer.");
        case Kind::hostIdentityRejected:
            return tr("Le service n’a pas pu vérifier l’identité de ce Mac. La séance est arrêtée : aucun écran n’a "
                      "été partagé. Vérifiez la date et l’heure et contactez votre prestataire habituel. Si le "
                      "problème persiste ou si le rattachement a changé sans votre accord, ne rattachez pas ce Mac "
                      "avant vérification.");
        case Kind::consentTimedOut:
            return tr("Vous n'avez pas répondu à la demande d'accord : la séance a été arrêtée par précaution et "
                      "personne n'a vu votre écran. Rappelez votre interlocuteur quand vous serez disponible : {0}",
                      {advice});
        case Kind::networkLost:
            return tr("La connexion à Internet a été perdue, la séance est arrêtée. Vérifiez votre connexion, puis "
                      "rappelez votre interlocuteur pour recommencer.");
    }
    return {};
}

std::string SessionEnding::logDescription() const {
    switch (kind_) {
        case Kind::securityRefused: return tr("trame refusée par le chiffrement : {0}", {detail_});
        case Kind::unknown: return tr("cause non reconnue : {0}", {detail_});
        case Kind::normal: return tr("fermeture propre");
        case Kind::expired: return tr("session expirée (§5, 4408 session_expired)");
        case Kind::closedByOperator: return tr("session close par l'opérateur (4001 operator_closed)");
        case Kind::closedByClient: return tr("session close par le poste client (4002 client_closed)");
        case Kind::protocolMismatch: return tr("désaccord de protocole (4400 protocol_error)");
        case Kind::relayUnavailable: return tr("relais indisponible (4503 relay_unavailable)");
        case Kind::creditsExhausted: return tr("crédits de l’organisation insuffisants");
        case Kind::fingerprintRejected: return tr("empreinte refusée par le client (§5)");
        case Kind::hostIdentityRejected: return tr("identité de poste non reconnue (§5 bis)");
        case Kind::consentTimedOut: return tr("aucune réponse à la porte de consentement (§5, fermé en 4408)");
        case Kind::networkLost: return tr("lien réseau perdu");
    }
    return {};
}

}  // namespace aidra
