/*
 * Checks how ViewerEnding turns a WebSocket close code, the session kind, the consent state and
 * whether the host key was announced into a severity and a French message for the technician. The
 * close-code test compares against expected(), an independent hand-written table, over every
 * combination of these inputs. Other tests fix the endings built by the named factories, the
 * host-identity alarm for each verdict, and request failures from APIError and from other
 * exceptions. The last test covers equality of SessionKind and SessionPhase, where the message
 * alone is enough to tell two endings apart.
 */
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/service/APIError.hpp"
#include "console/viewer/SessionPhase.hpp"
#include "console/viewer/ViewerEnding.hpp"

namespace aidra {
namespace {

using Severity = ViewerEnding::Severity;

// Starts with a space because it is added after a finished sentence; the test adds it only before
// consent, outside ceremonies, and where the row allows it.
const std::string kConsent = " Le client n’avait pas encore accepté : aucune image de son écran n’a été transmise.";
const std::string kLostLink = "La liaison a été perdue sans fermeture propre — réseau coupé, ou service injoignable.";
// Added to both 4403 texts, the only alarm rows of the close table.
const std::string kDoNotRetry =
    "NE RELANCEZ PAS et prévenez votre responsable d’assistance : quelqu’un a peut-être tenté de s’intercaler sur la "
    "liaison.";
const std::string kExpired =
    "La séance a expiré ou ne répondait plus — le plus souvent une coupure de réseau chez le client, ou un poste mis "
    "en veille.";
// Used as-is for an enrolled host after consent, and with a sentence asking to call back for code
// sessions.
const std::string kClientEnded =
    "Le client a mis fin à la séance depuis son poste : son écran n’est plus partagé et vous n’avez plus la main. "
    "C’est son droit à tout moment.";

// consentSentence says whether kConsent may follow the message; the test also requires
// before-consent and a non-ceremony kind.
struct Expected {
    Severity severity;
    std::string message;
    bool consentSentence;
};

// The close table written out once more, by hand, from the texts as the technician reads them.
Expected expected(std::optional<int> code, const SessionKind& kind, bool beforeConsent, bool announcementSeen) {
    // The three kinds are enrolled, code and ceremony, so a code session is the one where both
    // flags are false.
    const bool enrolled = kind.kind() == SessionKind::Case::enrolled;
    const bool ceremony = kind.isCeremony();
    // A close with no code reads the same as 1006.
    if (!code) return {Severity::warning, kLostLink, true};
    switch (*code) {
        case 4001:
            return {Severity::info, "La séance a été fermée côté console. Le partage et les commandes sont arrêtés.",
                    true};
        // 4002 is chosen in this order: enrolled before consent (refusal), enrolled after, code
        // session, then ceremony by whether the key announcement was seen. Example: a ceremony
        // with the key announced gives info; without it, the warning that the key never arrived.
        case 4002:
            if (enrolled && beforeConsent)
                return {Severity::info,
                        "Le client a refusé la séance, ou a fermé Ostrel Aidra avant de répondre. Rien n’a été "
                        "partagé. S’il n’attendait pas votre demande, c’est la bonne réaction : appelez-le avant de "
                        "réessayer.",
                        false};
            if (enrolled) return {Severity::info, kClientEnded, false};
            if (!ceremony)
                return {Severity::info, kClientEnded + " Rappelez-le si le dépannage n’est pas terminé.", true};
            if (announcementSeen)
                return {Severity::info, "Le poste a terminé le rattachement de son côté et a transmis sa clé.", false};
            return {Severity::warning,
                    "Le rattachement s’est arrêté côté client avant que la clé du poste ne parvienne à cette console. "
                    "Si le client a confirmé, le poste peut apparaître dans la liste sans clé épinglée ici ; sinon, "
                    "ouvrez un nouveau rattachement.",
                    false};
        case 4400:
            return {Severity::warning,
                    "Cette console et le logiciel installé chez le client ne se comprennent pas — ils ne sont "
                    "probablement pas de la même version. Faites-lui installer la dernière version d’Ostrel Aidra, "
                    "mettez cette console à jour, puis recommencez. Si l’erreur revient, prévenez votre responsable "
                    "d’assistance.",
                    true};
        case 4402:
            return {Severity::warning,
                    "Les crédits de votre organisation ne permettent plus cette connexion. Rechargez votre portefeuille "
                    "dans l’espace web, puis reprenez la séance.",
                    true};
        // 4403 is an alarm for every kind; only the ceremony wording speaks of enrolment instead
        // of sharing.
        case 4403:
            if (ceremony)
                return {Severity::alarm,
                        "Le client a répondu que les quatre mots affichés chez lui ne correspondaient pas aux vôtres : "
                        "il a refusé le rattachement, et rien n’a été épinglé. " + kDoNotRetry,
                        false};
            return {Severity::alarm,
                    "Le client a répondu que les quatre mots affichés chez lui ne correspondaient pas aux vôtres : il "
                    "a refusé le partage, et aucune image de son écran n’a été transmise. " + kDoNotRetry,
                    false};
        case 4404:
            return {Severity::warning,
                    "L’identité du poste n’a pas pu être validée : la séance est arrêtée avant tout partage. Vérifiez "
                    "sa date et son heure avec le client. Si sa clé ou son rattachement a changé sans explication, "
                    "arrêtez et contactez votre responsable d’assistance avant tout nouveau rattachement.",
                    true};
        // 4408 has one text per kind, and only the ceremony row leaves out the consent sentence.
        case 4408:
            if (enrolled)
                return {Severity::warning,
                        kExpired + " Le poste repassera « en ligne » dans la liste dès qu’il sera de nouveau joignable.",
                        true};
            if (!ceremony)
                return {Severity::warning,
                        kExpired + " Si Ostrel Aidra est encore ouvert, attendez le nouveau code du client ; sinon, "
                                   "demandez-lui de rouvrir l’application.",
                        true};
            return {Severity::warning,
                    "Le rattachement a expiré ou ne répondait plus. Ouvrez-en un nouveau : un code de rattachement ne "
                    "sert qu’une fois.",
                    false};
        case 4503:
            return {Severity::warning,
                    "Le service Ostrel Aidra ne peut pas assurer la séance en ce moment. Patientez une minute, puis "
                    "réessayez. Si cela se répète, prévenez votre responsable d’assistance.",
                    true};
        case 1000: return {Severity::info, "La séance a été fermée à l’autre bout.", true};
        case 1001:
            return {Severity::warning,
                    "Le poste du client s’est déconnecté : fenêtre fermée, session fermée ou mise en veille.", true};
        case 1006: return {Severity::warning, kLostLink, true};
        case 1011:
            return {Severity::warning,
                    "Le service a rencontré une erreur interne. Réessayez ; si cela persiste, prévenez votre "
                    "responsable d’assistance.",
                    true};
        // 1012 and 1013 share one text.
        case 1012:
        case 1013:
            return {Severity::warning, "Le service redémarre ou est surchargé. Patientez une minute, puis réessayez.",
                    true};
        // Every other code, including 0, negative and out-of-range values, gets the same generic
        // warning.
        default:
            return {Severity::warning,
                    "La séance s’est arrêtée à l’autre bout, pour une raison qu’Ostrel Aidra ne sait pas nommer. "
                    "Réessayez ; si cela se répète, prévenez votre responsable d’assistance.",
                    true};
    }
}

// Builds the SCOPED_TRACE label. Names are picked by the integer value of kind.kind(), so the
// array order has to match SessionKind::Case.
std::string describe(std::optional<int> code, const SessionKind& kind, bool before, bool announced) {
    static const char* kinds[] = {"enrolled", "code", "ceremony"};
    return "code " + (code ? std::to_string(*code) : std::string("none")) + ", " +
           kinds[static_cast<int>(kind.kind())] + (kind.isForced() ? " forced" : "") +
           (before ? ", before consent" : ", after consent") + (announced ? ", key announced" : "");
}

TEST(ViewerEnding, CloseTableForEveryCodeKindConsentAndAnnouncement) {
    // 15 handled cases (no code plus 14 codes) and 10 unhandled codes, so 25 in all.
    const std::vector<std::optional<int>> codes{
        std::nullopt, 4001, 4002, 4400, 4402, 4403, 4404, 4408, 4503, 1000, 1001, 1006, 1011, 1012, 1013,
        // No close reason and no named WebSocket code.
        1002, 1005, 1007, 1010, 999, 0, -1, 4000, 4500, 65535};
    // The two enrolled kinds differ only in the forced flag, which expected() never reads, so both
    // must give the same ending.
    const std::vector<SessionKind> kinds{SessionKind::enrolled("6f1c2a3e-0d4b-4c8a-9e21-5b7f3c9d1a20", false),
                                         SessionKind::enrolled("6f1c2a3e-0d4b-4c8a-9e21-5b7f3c9d1a20", true),
                                         SessionKind::code(), SessionKind::ceremony()};
    int checked = 0;
    for (const auto& code : codes) {
        for (const auto& kind : kinds) {
            for (bool before : {true, false}) {
                for (bool announced : {true, false}) {
                    SCOPED_TRACE(describe(code, kind, before, announced));
                    const Expected want = expected(code, kind, before, announced);
                    // Every coded close carries the same reason, so any difference in the result
                    // comes from the code alone.
                    const std::optional<std::string> reason =
                        code ? std::optional<std::string>("client_closed") : std::nullopt;
                    const ViewerEnding got = ViewerEnding::fromClose(code, reason, kind, before, announced);
                    EXPECT_EQ(got.severity, want.severity);
                    EXPECT_EQ(got.message,
                              want.message + (want.consentSentence && before && !kind.isCeremony() ? kConsent : ""));
                    EXPECT_EQ(got.closeCode, code);
                    EXPECT_EQ(got.wireReason, reason);  // kept, and never chooses the text
                    EXPECT_EQ(got.beforeConsent, before);
                    // fromClose never marks an ending as chosen by the operator.
                    EXPECT_FALSE(got.byOperator);
                    ++checked;
                }
            }
        }
    }
    // 25 codes × 4 kinds × 2 consent states × 2 announcement states = 400, which confirms no loop
    // was cut short.
    EXPECT_EQ(checked, 25 * 4 * 2 * 2);
}

TEST(ViewerEnding, AbsentCodeAnd1006ShareTheirTextButNotTheirCode) {
    const auto kind = SessionKind::code();
    const auto none = ViewerEnding::fromClose(std::nullopt, std::nullopt, kind, false, false);
    const auto lost = ViewerEnding::fromClose(1006, std::nullopt, kind, false, false);
    EXPECT_EQ(none.message, lost.message);
    EXPECT_EQ(none.severity, lost.severity);
    EXPECT_EQ(none.closeCode, std::nullopt);
    EXPECT_EQ(lost.closeCode, 1006);
    // Equal text and severity, but the stored close code still makes the endings unequal.
    EXPECT_NE(none, lost);
}

// The brace initialisers give the fields in the order closeCode, wireReason, beforeConsent,
// byOperator, severity, message.
TEST(ViewerEnding, FixedEndings) {
    struct Case {
        const char* name;
        ViewerEnding ending;
        ViewerEnding expected;
    };
    // The three protocol-level alarms below all report close code 4400 with reason
    // "protocol_error".
    const std::optional<int> p = 4400;
    const std::optional<std::string> pr = "protocol_error";
    // claimRefused with a reason keeps it as wireReason but shows the same message as without one;
    // the protocol-violation text quotes the detail it was given.
    const Case cases[] = {
        {"cancelled before an answer", ViewerEnding::operatorClosed(true),
         {std::nullopt, std::nullopt, true, true, Severity::info,
          "Vous avez annulé la séance avant que le client ne réponde : rien n’a été partagé."}},
        {"stopped by the technician", ViewerEnding::operatorClosed(false),
         {std::nullopt, std::nullopt, false, true, Severity::info,
          "Vous avez mis fin à la séance. Le partage et les commandes sont arrêtés."}},
        {"claim refused", ViewerEnding::claimRefused(),
         {std::nullopt, std::nullopt, true, false, Severity::warning,
          "Le service a refusé d’ouvrir la séance : son ticket a expiré ou a déjà servi, ou la liaison est tombée à "
          "l’ouverture. Réessayez."}},
        {"claim refused with a reason", ViewerEnding::claimRefused("ticket_used"),
         {std::nullopt, "ticket_used", true, false, Severity::warning,
          ViewerEnding::claimRefused().message}},
        {"pairing deadline", ViewerEnding::pairingTimeout(),
         {std::nullopt, std::nullopt, true, false, Severity::warning,
          "Le service n’a pas apparié la séance à temps. Rien n’a été partagé. Réessayez."}},
        {"protocol violation", ViewerEnding::protocolViolation("trame rejouée (video)", false),
         {p, pr, false, false, Severity::alarm,
          "La séance a été arrêtée par précaution : une trame non conforme au protocole est arrivée (trame rejouée "
          "(video)). Si cela se reproduit, prévenez votre responsable d’assistance."}},
        {"authentication failed", ViewerEnding::authenticationFailed(true),
         {p, pr, true, false, Severity::alarm,
          "Une trame chiffrée n’a pas pu être authentifiée : quelque chose l’a modifiée en route. La séance a été "
          "arrêtée. Ne relancez pas avant d’avoir appelé le client, et prévenez votre responsable d’assistance."}},
        {"announced key mismatch", ViewerEnding::announcedKeyMismatch(),
         {p, pr, true, false, Severity::alarm,
          "Le service a annoncé, pour ce poste, une clé différente de celle reçue au démarrage de la séance. Elle a "
          "été arrêtée par précaution, avant tout partage. Prévenez votre responsable d’assistance."}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.ending, c.expected) << c.name;
}

// Every verdict gives an alarm before consent, with the same closing advice. Only divergent and
// invalid have their own opening sentence, and the invalid one quotes its reason.
TEST(ViewerEnding, HostIdentityByVerdict) {
    const std::string stopped =
        " La séance a été arrêtée avant tout partage : ni image, ni souris, ni clavier. Appelez le client sur son "
        "numéro habituel, prévenez votre responsable d’assistance, et ne rattachez ce poste à nouveau qu’après en "
        "avoir parlé avec lui.";
    // Shared opening for verified, unknown and absent verdicts.
    const std::string undetermined = "L’identité de ce poste n’a pas pu être établie.";
    const std::pair<HostVerdict, std::string> cases[] = {
        {HostVerdict::divergent(),
         "LA CLÉ DE CE POSTE A CHANGÉ depuis son rattachement. Un poste rattaché à nouveau reçoit un nouvel "
         "identifiant — celui-ci a gardé le sien : quelqu’un s’intercale peut-être."},
        {HostVerdict::invalid("la raison"),
         "L’identité de ce poste ne vérifie pas : la raison. Ce n’est pas un incident de réseau : ce que le poste a "
         "signé a été modifié, remplacé ou retenu en route."},
        {HostVerdict::verified(), undetermined},
        {HostVerdict::unknown(), undetermined},
        {HostVerdict::absent(), undetermined},
    };
    for (const auto& [verdict, first] : cases) {
        const ViewerEnding e = ViewerEnding::hostIdentity(verdict);
        EXPECT_EQ(e, (ViewerEnding{std::nullopt, std::nullopt, true, false, Severity::alarm, first + stopped}))
            << verdict.journalName();
    }
}

// An APIError keeps its error code string as wireReason and shows its message unchanged.
TEST(ViewerEnding, RequestFailedKeepsTheServiceCodeAndMessage) {
    const auto service = ViewerEnding::requestFailed(std::make_exception_ptr(
        APIError(APIError::Kind::conflict, 409, "session_active", "Une séance est déjà en cours sur ce poste.")));
    EXPECT_EQ(service, (ViewerEnding{std::nullopt, "session_active", true, false, Severity::warning,
                                     "Une séance est déjà en cours sur ce poste."}));

    // Any other std::exception is shown after the fixed "could not be requested" lead-in; an
    // exception that is not a std::exception gets the fallback description instead.
    const auto other = ViewerEnding::requestFailed(std::make_exception_ptr(std::runtime_error("délai dépassé")));
    EXPECT_EQ(other, (ViewerEnding{std::nullopt, std::nullopt, true, false, Severity::warning,
                                   "La séance n’a pas pu être demandée : délai dépassé"}));
    EXPECT_EQ(ViewerEnding::requestFailed(std::make_exception_ptr(42)).message,
              "La séance n’a pas pu être demandée : erreur sans description");
}

// SessionKind equality takes in the forced flag and compares host IDs with letter case, so the
// upper-case spelling is a different kind.
TEST(SessionKindAndPhase, Equality) {
    const std::string id = "6f1c2a3e-0d4b-4c8a-9e21-5b7f3c9d1a20";
    EXPECT_EQ(SessionKind::enrolled(id, false), SessionKind::enrolled(id, false));
    EXPECT_NE(SessionKind::enrolled(id, false), SessionKind::enrolled(id, true));
    EXPECT_NE(SessionKind::enrolled(id, false), SessionKind::enrolled("6F1C2A3E-0D4B-4C8A-9E21-5B7F3C9D1A20", false));
    EXPECT_NE(SessionKind::code(), SessionKind::ceremony());
    EXPECT_EQ(SessionKind::enrolled(id, true).hostID(), id);
    EXPECT_TRUE(SessionKind::enrolled(id, true).isForced());
    EXPECT_EQ(SessionKind::code().hostID(), std::nullopt);
    EXPECT_FALSE(SessionKind::ceremony().isForced());

    const auto a = ViewerEnding::operatorClosed(true);
    auto b = a;
    b.message += ".";
    EXPECT_NE(a, b);  // the message alone tells them apart
    // Ended phases compare by their endings.
    EXPECT_EQ(SessionPhase::ended(a), SessionPhase::ended(a));
    EXPECT_NE(SessionPhase::ended(a), SessionPhase::ended(b));
    EXPECT_NE(SessionPhase::live(), SessionPhase::awaitingConsent());
    EXPECT_EQ(SessionPhase::idle(), SessionPhase::idle());
    EXPECT_TRUE(SessionPhase::ended(a).isEnded());
    EXPECT_EQ(SessionPhase::ended(a).ending(), a);
    // A phase that has not ended has no ending.
    EXPECT_EQ(SessionPhase::connecting().ending(), std::nullopt);
}

}  // namespace
}  // namespace aidra
