/*
 * Builds every ViewerEnding: fixed endings for causes found on this side, and close endings looked
 * up in an ordered table keyed by close code and session kind. fromClose walks the table through
 * rowFor and applies, translates the row's message and its appended part, then may add the consent
 * sentence. Violations found here go through protocolEnding, which stamps the protocol-error code
 * and wire reason with alarm severity. requestFailed turns a failed grant request into an ending
 * by rethrowing the stored exception.
 */
#include "console/viewer/ViewerEnding.hpp"

#include <array>

#include "console/service/APIError.hpp"
#include "core/l10n/AidraLocalization.hpp"
#include "core/session/CloseReason.hpp"

namespace aidra {

namespace {

using Severity = ViewerEnding::Severity;

// Starts with a space because fromClose appends it directly to a finished message; it is added
// only before consent and never for a ceremony.
constexpr TranslationKey kConsentSentence{
    " Le client n’avait pas encore accepté : aucune image de son écran n’a été transmise."};
// Shared by the row with no code and the 1006 row, so a dropped link reads the same either way.
constexpr TranslationKey kLostLink{
    "La liaison a été perdue sans fermeture propre — réseau coupé, ou service injoignable."};
// Used for an enrolled host after consent; the code-session row spells out a longer variant
// inline.
constexpr TranslationKey kClientEnded{
    "Le client a mis fin à la séance depuis son poste : son écran n’est plus partagé et vous n’avez plus la main. "
    "C’est son droit à tout moment."};
// Appended after the 4403 messages, whose trailing space separates the two sentences.
constexpr TranslationKey kDoNotRetry{
    "NE RELANCEZ PAS et prévenez votre responsable d’assistance : quelqu’un a peut-être tenté de s’intercaler sur "
    "la liaison."};
// Fallback for a close code that matches no row; fromClose still allows the consent sentence after
// it.
constexpr TranslationKey kUnnamedCause{
    "La séance s’est arrêtée à l’autre bout, pour une raison qu’Ostrel Aidra ne sait pas nommer. Réessayez ; si "
    "cela se répète, prévenez votre responsable d’assistance."};

// Which sessions a row of the close table applies to.
enum class Applies : std::uint8_t {
    any,
    // Enrolled sessions that ended before consent, that is before the first media from the host.
    enrolledBeforeConsent,
    enrolledAfterConsent,
    enrolled,
    code,
    ceremony,
    // The two ceremony rules split on whether the host's key announcement reached this console.
    ceremonyAfterAnnouncement,
    ceremonyBeforeAnnouncement,
    // Code and enrolled sessions alike.
    notCeremony,
};

// One row of the close table; matching compares the optional code for exact equality, so a missing
// code only meets the first row.
struct CloseRow {
    std::optional<int> code;  // none: the connection ended without a close code
    Applies applies;
    Severity severity;
    TranslationKey message;
    std::optional<TranslationKey> appended;  // translated by itself, joined as it is
    bool consentSentence;                    // never for a ceremony
};

// Searched in order; the first row whose code and session match decides. A code that
// no row names gives kUnnamedCause (warning, consent sentence).
constexpr std::array kCloseTable{
    CloseRow{std::nullopt, Applies::any, Severity::warning, kLostLink, std::nullopt, true},
    CloseRow{4001, Applies::any, Severity::info,
             "La séance a été fermée côté console. Le partage et les commandes sont arrêtés.", std::nullopt, true},
    CloseRow{4002, Applies::enrolledBeforeConsent, Severity::info,
             "Le client a refusé la séance, ou a fermé Ostrel Aidra avant de répondre. Rien n’a été partagé. S’il "
             "n’attendait pas votre demande, c’est la bonne réaction : appelez-le avant de réessayer.",
             std::nullopt, false},
    CloseRow{4002, Applies::enrolledAfterConsent, Severity::info, kClientEnded, std::nullopt, false},
    CloseRow{4002, Applies::code, Severity::info,
             "Le client a mis fin à la séance depuis son poste : son écran n’est plus partagé et vous n’avez plus la "
             "main. C’est son droit à tout moment. Rappelez-le si le dépannage n’est pas terminé.",
             std::nullopt, true},
    CloseRow{4002, Applies::ceremonyAfterAnnouncement, Severity::info,
             "Le poste a terminé le rattachement de son côté et a transmis sa clé.", std::nullopt, false},
    CloseRow{4002, Applies::ceremonyBeforeAnnouncement, Severity::warning,
             "Le rattachement s’est arrêté côté client avant que la clé du poste ne parvienne à cette console. Si le "
             "client a confirmé, le poste peut apparaître dans la liste sans clé épinglée ici ; sinon, ouvrez un "
             "nouveau rattachement.",
             std::nullopt, false},
    CloseRow{4400, Applies::any, Severity::warning,
             "Cette console et le logiciel installé chez le client ne se comprennent pas — ils ne sont probablement "
             "pas de la même version. Faites-lui installer la dernière version d’Ostrel Aidra, mettez cette console "
             "à jour, puis recommencez. Si l’erreur revient, prévenez votre responsable d’assistance.",
             std::nullopt, true},
    CloseRow{4402, Applies::any, Severity::warning,
             "Les crédits de votre organisation ne permettent plus cette connexion. Rechargez votre portefeuille dans "
             "l’espace web, puis reprenez la séance.",
             std::nullopt, true},
    CloseRow{4403, Applies::ceremony, Severity::alarm,
             "Le client a répondu que les quatre mots affichés chez lui ne correspondaient pas aux vôtres : il a "
             "refusé le rattachement, et rien n’a été épinglé. ",
             kDoNotRetry, false},
    CloseRow{4403, Applies::notCeremony, Severity::alarm,
             "Le client a répondu que les quatre mots affichés chez lui ne correspondaient pas aux vôtres : il a "
             "refusé le partage, et aucune image de son écran n’a été transmise. ",
             kDoNotRetry, false},
    CloseRow{4404, Applies::any, Severity::warning,
             "L’identité du poste n’a pas pu être validée : la séance est arrêtée avant tout partage. Vérifiez sa "
             "date et son heure avec le client. Si sa clé ou son rattachement a changé sans explication, arrêtez et "
             "contactez votre responsable d’assistance avant tout nouveau rattachement.",
             std::nullopt, true},
    CloseRow{4408, Applies::enrolled, Severity::warning,
             "La séance a expiré ou ne répondait plus — le plus souvent une coupure de réseau chez le client, ou un "
             "poste mis en veille. Le poste repassera « en ligne » dans la liste dès qu’il sera de nouveau joignable.",
             std::nullopt, true},
    CloseRow{4408, Applies::code, Severity::warning,
             "La séance a expiré ou ne répondait plus — le plus souvent une coupure de réseau chez le client, ou un "
             "poste mis en veille. Si Ostrel Aidra est encore ouvert, attendez le nouveau code du client ; sinon, "
             "demandez-lui de rouvrir l’application.",
             std::nullopt, true},
    CloseRow{4408, Applies::ceremony, Severity::warning,
             "Le rattachement a expiré ou ne répondait plus. Ouvrez-en un nouveau : un code de rattachement ne sert "
             "qu’une fois.",
             std::nullopt, false},
    CloseRow{4503, Applies::any, Severity::warning,
             "Le service Ostrel Aidra ne peut pas assurer la séance en ce moment. Patientez une minute, puis "
             "réessayez. Si cela se répète, prévenez votre responsable d’assistance.",
             std::nullopt, true},
    CloseRow{1000, Applies::any, Severity::info, "La séance a été fermée à l’autre bout.", std::nullopt, true},
    CloseRow{1001, Applies::any, Severity::warning,
             "Le poste du client s’est déconnecté : fenêtre fermée, session fermée ou mise en veille.", std::nullopt,
             true},
    CloseRow{1006, Applies::any, Severity::warning, kLostLink, std::nullopt, true},
    CloseRow{1011, Applies::any, Severity::warning,
             "Le service a rencontré une erreur interne. Réessayez ; si cela persiste, prévenez votre responsable "
             "d’assistance.",
             std::nullopt, true},
    CloseRow{1012, Applies::any, Severity::warning,
             "Le service redémarre ou est surchargé. Patientez une minute, puis réessayez.", std::nullopt, true},
    CloseRow{1013, Applies::any, Severity::warning,
             "Le service redémarre ou est surchargé. Patientez une minute, puis réessayez.", std::nullopt, true},
};

// Decides whether a row's rule covers this session; beforeConsent matters only for enrolled rules
// and announcementSeen only for ceremony rules.
bool applies(Applies rule, const SessionKind& kind, bool beforeConsent, bool announcementSeen) {
    using K = SessionKind::Case;
    switch (rule) {
        case Applies::any: return true;
        case Applies::enrolledBeforeConsent: return kind.kind() == K::enrolled && beforeConsent;
        case Applies::enrolledAfterConsent: return kind.kind() == K::enrolled && !beforeConsent;
        case Applies::enrolled: return kind.kind() == K::enrolled;
        case Applies::code: return kind.kind() == K::code;
        case Applies::ceremony: return kind.isCeremony();
        case Applies::ceremonyAfterAnnouncement: return kind.isCeremony() && announcementSeen;
        case Applies::ceremonyBeforeAnnouncement: return kind.isCeremony() && !announcementSeen;
        case Applies::notCeremony: return !kind.isCeremony();
    }
    // Reached only for a value outside the enumeration; such a rule matches nothing.
    return false;
}

// Returns the first matching row, so order matters: for 4002 on an enrolled session the
// before-consent row wins only when beforeConsent is true. Returns null for a code the table never
// names, such as 1002; otherwise a pointer into the constant table, valid for the whole run.
const CloseRow* rowFor(std::optional<int> code, const SessionKind& kind, bool beforeConsent, bool announcementSeen) {
    for (const CloseRow& row : kCloseTable) {
        if (row.code == code && applies(row.applies, kind, beforeConsent, announcementSeen)) return &row;
    }
    return nullptr;
}

// Wraps a message built here as an alarm carrying the protocol-error close code and its raw wire
// value, with byOperator false.
ViewerEnding protocolEnding(std::string message, bool beforeConsent) {
    return {closeReason::code(CloseReason::protocolError), std::string(closeReason::rawValue(CloseReason::protocolError)),
            beforeConsent, false, Severity::alarm, std::move(message)};
}

}  // namespace

// The only ending with byOperator true; it carries no close code or wire reason, and its message
// depends on whether anything had been shared.
ViewerEnding ViewerEnding::operatorClosed(bool beforeConsent) {
    return {std::nullopt, std::nullopt, beforeConsent, true, Severity::info,
            beforeConsent ? tr("Vous avez annulé la séance avant que le client ne réponde : rien n’a été partagé.")
                          : tr("Vous avez mis fin à la séance. Le partage et les commandes sont arrêtés.")};
}

// Always marked before consent; the wire reason, if any, is kept as given.
ViewerEnding ViewerEnding::claimRefused(std::optional<std::string> wireReason) {
    return {std::nullopt, std::move(wireReason), true, false, Severity::warning,
            tr("Le service a refusé d’ouvrir la séance : son ticket a expiré ou a déjà servi, ou la liaison est "
               "tombée à l’ouverture. Réessayez.")};
}

// Also fixed as before consent, with no code or reason.
ViewerEnding ViewerEnding::pairingTimeout() {
    return {std::nullopt, std::nullopt, true, false, Severity::warning,
            tr("Le service n’a pas apparié la séance à temps. Rien n’a été partagé. Réessayez.")};
}

// detail is placed inside parentheses in the message; beforeConsent is passed through unchanged.
ViewerEnding ViewerEnding::protocolViolation(std::string_view detail, bool beforeConsent) {
    return protocolEnding(tr("La séance a été arrêtée par précaution : une trame non conforme au protocole est arrivée "
                             "({0}). Si cela se reproduit, prévenez votre responsable d’assistance.",
                             {detail}),
                          beforeConsent);
}

ViewerEnding ViewerEnding::authenticationFailed(bool beforeConsent) {
    return protocolEnding(tr("Une trame chiffrée n’a pas pu être authentifiée : quelque chose l’a modifiée en route. La "
                             "séance a été arrêtée. Ne relancez pas avant d’avoir appelé le client, et prévenez votre "
                             "responsable d’assistance."),
                          beforeConsent);
}

// Always marked before consent, since the check happens before any sharing.
ViewerEnding ViewerEnding::announcedKeyMismatch() {
    return protocolEnding(tr("Le service a annoncé, pour ce poste, une clé différente de celle reçue au démarrage de la "
                             "séance. Elle a été arrêtée par précaution, avant tout partage. Prévenez votre responsable "
                             "d’assistance."),
                          true);
}

// Builds an alarm from a first sentence chosen by the verdict plus a shared closing instruction;
// beforeConsent is true and there is no close code.
ViewerEnding ViewerEnding::hostIdentity(const HostVerdict& verdict) {
    std::string first;
    switch (verdict.kind()) {
        case HostVerdict::Case::divergent:
            first = tr("LA CLÉ DE CE POSTE A CHANGÉ depuis son rattachement. Un poste rattaché à nouveau reçoit un "
                       "nouvel identifiant — celui-ci a gardé le sien : quelqu’un s’intercale peut-être.");
            break;
        // Only this case puts the verdict's reason text into the message.
        case HostVerdict::Case::invalid:
            first = tr("L’identité de ce poste ne vérifie pas : {0}. Ce n’est pas un incident de réseau : ce que le "
                       "poste a signé a été modifié, remplacé ou retenu en route.",
                       {verdict.reason()});
            break;
        // verified, unknown and absent get a generic sentence, so the switch yields a message for
        // every case.
        case HostVerdict::Case::verified:
        case HostVerdict::Case::unknown:
        case HostVerdict::Case::absent:
            first = tr("L’identité de ce poste n’a pas pu être établie.");
            break;
    }
    // The closing part begins with a space, so it joins first directly.
    return {std::nullopt, std::nullopt, true, false, Severity::alarm,
            first + tr(" La séance a été arrêtée avant tout partage : ni image, ni souris, ni clavier. Appelez le "
                       "client sur son numéro habituel, prévenez votre responsable d’assistance, et ne rattachez ce "
                       "poste à nouveau qu’après en avoir parlé avec lui.")};
}

// Starts from a warning with the given code and reason; the severity and message then come from
// the matched row, or from the fallback.
ViewerEnding ViewerEnding::fromClose(std::optional<int> closeCode, std::optional<std::string> wireReason,
                                     const SessionKind& kind, bool beforeConsent, bool announcementSeen) {
    ViewerEnding ending{closeCode, std::move(wireReason), beforeConsent, false, Severity::warning, {}};
    // Defaults to true, so an unmatched code still gets the consent sentence: close code 1002 on a
    // code session before consent yields the fallback text plus the consent sentence.
    bool consentSentence = true;
    if (const CloseRow* row = rowFor(closeCode, kind, beforeConsent, announcementSeen)) {
        ending.severity = row->severity;
        ending.message = AidraLocalization::text(row->message);
        // The appended key is translated on its own and joined without a separator; the row's
        // message supplies any spacing.
        if (row->appended) ending.message += AidraLocalization::text(*row->appended);
        consentSentence = row->consentSentence;
    } else {
        ending.message = AidraLocalization::text(kUnnamedCause);
    }
    // Example: 4002 on a code session before consent matches the code row (consentSentence true),
    // so the sentence is added; the same code on an enrolled session before consent matches a row
    // with false, so nothing is added.
    if (consentSentence && beforeConsent && !kind.isCeremony()) ending.message += AidraLocalization::text(kConsentSentence);
    return ending;
}

// Rethrows the stored exception to sort it by type; a null pointer skips the throw and gets the
// generic description.
ViewerEnding ViewerEnding::requestFailed(const std::exception_ptr& error) {
    // Fixed as before consent, with no close code.
    ViewerEnding ending{std::nullopt, std::nullopt, true, false, Severity::warning, {}};
    try {
        if (error) std::rethrow_exception(error);
        ending.message = tr("La séance n’a pas pu être demandée : {0}", {"erreur sans description"});
    } catch (const APIError& e) {
        ending.wireReason = e.code();
        ending.message = e.message();
    } catch (const std::exception& e) {
        // Any other standard exception puts its what() text into the {0} slot.
        ending.message = tr("La séance n’a pas pu être demandée : {0}", {e.what()});
    } catch (...) {
        // Non-standard exceptions get the same generic text as a null pointer.
        ending.message = tr("La séance n’a pas pu être demandée : {0}", {"erreur sans description"});
    }
    return ending;
}

}  // namespace aidra
