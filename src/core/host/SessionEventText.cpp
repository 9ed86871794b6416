/*
 * Renders each SessionEvent as translated terminal lines and supplies the consent and chat prompts
 * the terminal host prints. lines() visits the event and gives special handling to four cases that
 * can yield several lines or none. Every other case goes to its single-line overload in the
 * anonymous namespace. Names, reasons, error descriptions and chat text from the other side pass
 * through RelayText or TerminalField helpers before they reach the format strings.
 */
#include "core/host/SessionEventText.hpp"

#include "core/host/ForcedSessionText.hpp"
#include "core/host/Permissions.hpp"
#include "core/host/TerminalField.hpp"
#include "core/identity/HostIdentity.hpp"
#include "core/l10n/AidraLocalization.hpp"
#include "core/text/RelayText.hpp"
#include "core/text/UnicodeText.hpp"

namespace aidra::SessionEventText {
namespace {

using namespace events;

// Plain to_string, with no locale formatting; seconds() uses the localized number format instead.
std::string number(std::int64_t n) { return std::to_string(n); }
// Integer division truncates, e.g. 1999 bits/s prints as 1.
std::string kbits(std::int64_t bitsPerSecond) { return std::to_string(bitsPerSecond / 1000); }
std::string seconds(Seconds s) { return AidraLocalization::number(s.count(), 1, AidraLanguage::current()); }

// Whole minutes, rounded up; never negative, and no sum that could overflow.
std::int64_t minutesLeft(std::int64_t seconds) { return seconds <= 0 ? 0 : seconds / 60 + (seconds % 60 != 0); }

// The technician's name and a forced session's reason, as fields of a line.
std::string cutName(std::string_view name) { return TerminalField::cut(technicianName(name)); }
// An absent reason stays absent so the forced-session texts can leave it out; a present one is cut
// like the name.
std::optional<std::string> cutReason(const std::optional<std::string>& reason) {
    if (!reason) return std::nullopt;
    return TerminalField::cut(*reason);
}

// expiresIn passes through minutesLeft: 61 s shows 2 min, 120 s shows 2, and 0 or less shows 0.
std::string line(const SessionCodeReady& e) {
    return tr("Code de séance à donner à votre technicien : {0} (valable {1} min)",
              {e.code, number(minutesLeft(e.expiresIn))});
}
std::string line(const EnrolledHostWaiting& e) {
    // The host name is sanitized to RelayText::nameLimit and then cut. absentTenantName serves
    // both as the missing tenant's value and as RelayText::name's fallback.
    return tr("Poste « {0} » de {1} : en attente de votre technicien.",
              {TerminalField::cut(
                   RelayText::sanitize(e.hostName.value_or(HostIdentity::sanitizedName("")), RelayText::nameLimit)),
               TerminalField::cut(RelayText::name(e.tenant.value_or(EnrolmentRecord::absentTenantName),
                                                  EnrolmentRecord::absentTenantName))});
}
std::string line(const OperatorAnnounced& e) { return tr("Technicien : {0}", {cutName(e.name)}); }
std::string line(const ConsentInterfaceMissing& e) {
    return tr("Aucune demande d’accord ne peut être affichée ; les quatre mots : {0}", {e.fingerprint});
}
std::string line(const LinkLost& e) {
    // The cause's log description is shown, not its client message, cut to a field. The attempt
    // number goes through to_string.
    return tr("Connexion interrompue ({0}). Nouvel essai dans {1} s (tentative {2}).",
              {TerminalField::cut(e.cause.logDescription()), seconds(e.retryIn), std::to_string(e.attempt)});
}
std::string line(const ConsentAnsweredAfterClose&) {
    return tr("La séance était déjà terminée : votre réponse n’a plus d’effet.");
}
// The cause alone supplies the text, picking its wording from enrolled.
std::string line(const SessionEnded& e) { return e.cause.clientMessage(e.enrolled); }
std::string line(const MachineRestored& e) {
    return e.clipboardRestored
               ? tr("Poste remis en état : {0} touches ou boutons relâchés, presse-papiers rétabli.", {number(e.releasedKeys)})
               : tr("Poste remis en état : {0} touches ou boutons relâchés.", {number(e.releasedKeys)});
}
std::string line(const ClipboardRejected& e) {
    return tr("Texte du technicien refusé pour le presse-papiers ({0} octets, au plus {1}).",
              {number(e.bytes), number(e.limit)});
}
std::string line(const ClipboardReceiptReceived& e) {
    return e.accepted ? tr("Votre technicien a bien reçu le texte.") : tr("Votre technicien n’a pas pu prendre le texte.");
}
// One line per line of the chat, each with the prefix: no line of it can pass for the program's own.
std::vector<std::string> chatLines(std::string_view text) {
    std::vector<std::string> out;
    // Each terminal line of the text that is not blank after trimming gets its own prefixed line;
    // blank lines are dropped.
    for (const auto& l : RelayText::terminalLines(text))
        if (!unicodeText::trimmed(l).empty())
            out.push_back(tr("Message de votre technicien : {0}", {TerminalField::wrapped(l)}));
    // A message with no visible text still yields one prefixed line with an empty field.
    if (out.empty()) out.push_back(tr("Message de votre technicien : {0}", {""}));
    return out;
}
std::string line(const CollaborationMessageReceived& e) {
    const auto& m = e.message;
    // Only the kind "marker" gets the place line. Chat never reaches here because lines() handles
    // it first, so any other kind is read as a receipt for the person's own message. It counts as
    // received only when accepted is present and true.
    if (m.kind == "marker")
        return tr("Votre technicien vous montre un endroit de « {0} ».", {e.display ? e.display->name : std::string()});
    return m.accepted.value_or(false) ? tr("Votre technicien a reçu votre message.")
                                      : tr("Votre technicien n’a pas pu recevoir votre message.");
}
std::string line(const ConsentTimedOut&) { return tr("Sans réponse, la demande d’accord a expiré."); }
std::string line(const FrameIgnoredBeforeConsent& e) {
    return tr("Commande du technicien ignorée avant votre accord ({0}).", {toString(e.type)});
}
std::string line(const AccessibilityMissing& e) {
    // With screen recording set to true, statusText returns exactly one line, the
    // missing-accessibility one, so front() is that line.
    const auto missing = Permissions::statusText({true, false}).front();
    // For example, suppressed = 3 appends "(3 avertissements semblables omis)" to the line.
    return e.suppressed > 0 ? tr("{0} ({1} avertissements semblables omis)", {missing, number(e.suppressed)}) : missing;
}
std::string line(const UnknownKeyIgnored& e) {
    return tr("Touche inconnue ignorée : {0}", {TerminalField::cut(e.code)});
}
// A frame's error may quote what the frame held.
std::string line(const FrameIgnored& e) {
    // The message type is printed as toString gives it; only the error text is cut.
    return tr("Commande du technicien ignorée ({0}) : {1}", {toString(e.type), TerminalField::cut(describe(e.error))});
}
std::string line(const UnexpectedEncryptedType& e) {
    return tr("Message inattendu du technicien ignoré ({0}).", {toString(e.type)});
}
std::string line(const QualityAdjusted& e) {
    // For example, maxBitrate 2500000 and maxFPS 30 print "2500 kbit/s, 30 images/s".
    return tr("Qualité ajustée : {0} kbit/s, {1} images/s.", {kbits(e.maxBitrate), number(e.maxFPS)});
}
std::string line(const EncoderPropertiesRejected& e) {
    std::string list;
    // Joins the properties without a trailing separator: {"a", "b"} gives "a, b", and an empty
    // list gives an empty field.
    for (const auto& p : e.properties) list += (list.empty() ? "" : ", ") + p;
    return tr("Réglages refusés par l’encodeur : {0}", {list});
}
std::string line(const CaptureStarted& e) {
    return tr("Partage de « {0} » en {1} × {2}.", {e.display, number(e.width), number(e.height)});
}
std::string line(const OversizeSampleDropped& e) {
    return tr("Image trop lourde écartée ({0} octets) ; débit ramené à {1} kbit/s.",
              {number(e.bytes), kbits(e.cappedBitrate)});
}
std::string line(const EncodingFailed& e) { return tr("Encodage d’une image en échec : {0}", {e.error.description()}); }
std::string line(const MediaConfigSent& e) { return tr("Flux vidéo annoncé : {0}", {e.codec}); }
// A connection's error may quote the relay (a close reason).
std::string line(const MediaConfigFailed& e) {
    return tr("Annonce du flux vidéo en échec : {0}", {TerminalField::cut(e.error.description())});
}
std::string line(const VideoSendFailed& e) {
    return tr("Envoi d’une image en échec : {0}", {TerminalField::cut(e.error.description())});
}
std::string line(const DisplayChanged& e) { return tr("Écran partagé : {0}", {e.name}); }
std::string line(const UnknownDisplay& e) { return tr("Écran demandé inconnu : {0}", {number(e.id)}); }
std::string line(const SharingStarted&) { return tr("Partage de l’écran commencé."); }
std::string line(const LinkRestored&) { return tr("Connexion rétablie."); }
std::string line(const FingerprintRefused&) { return tr("Vous avez refusé : rien n’a été partagé."); }
std::string line(const CollaborationAvailable&) { return chatHint(); }
std::string line(const SecureInputBlockingKeyboard&) {
    return tr("La saisie sécurisée est active : le clavier du technicien est bloqué.");
}

}  // namespace

std::vector<std::string> lines(const SessionEvent& event) {
    return std::visit(
        [](const auto& e) -> std::vector<std::string> {
            using E = std::decay_t<decltype(e)>;
            // Prints nothing when there is no provider or when nameBesideWords reduces the name to
            // empty. The contact is added in parentheses only when it is non-empty.
            if constexpr (std::is_same_v<E, ProviderAnnounced>) {
                if (!e.provider) return {};
                const std::string name =
                    RelayText::nameBesideWords(e.provider->displayName(), ProviderBrand::nameLimit);
                const std::string contact = e.provider->contactLine();
                if (name.empty()) return {};
                if (contact.empty()) return {tr("Prestataire : {0}", {TerminalField::cut(name)})};
                return {tr("Prestataire : {0} ({1})", {TerminalField::cut(name), TerminalField::cut(contact)})};
            } else if constexpr (std::is_same_v<E, ForcedSessionStarted>) {
                // The notice speaks of a window's red button; here the terminal is the window.
                auto notice = ForcedSessionText::lines(cutName(e.operatorName), cutReason(e.reason));
                notice.push_back(tr("Ici, il n’y a pas de bouton rouge : appuyez sur Ctrl-C dans ce terminal pour tout "
                                    "arrêter immédiatement."));
                return notice;
            } else if constexpr (std::is_same_v<E, ForcedSessionRefused>) {
                // enrolled is passed on so that the refusal text matches the computer's enrolment
                // state.
                return ForcedRefusalText::lines(cutName(e.operatorName), cutReason(e.reason), e.enrolled);
            } else if constexpr (std::is_same_v<E, CollaborationMessageReceived>) {
                // Chat goes through chatLines, with an absent text treated as empty; other kinds
                // take the single-line path.
                if (e.message.kind == "chat") return chatLines(e.message.text.value_or(""));
                return {line(e)};
            } else {
                // Overload resolution picks the matching line(); an alternative with no overload
                // fails to compile here.
                return {line(e)};
            }
        },
        event);
}

std::string technicianName(std::string_view name) {
    // The translated placeholder is passed to nameBesideWords as its fallback argument.
    return RelayText::nameBesideWords(name, RelayText::nameLimit, tr("(nom non communiqué)"));
}

std::vector<std::string> sharingQuestion(std::string_view technician) {
    return {tr("{0} demande à voir votre écran.", {cutName(technician)}),
            tr("Acceptez-vous le partage de votre écran ? [o/n]")};
}

std::vector<std::string> wordsQuestion(std::string_view words, bool identityAttested) {
    // When the technician's console attests this computer's key itself, the person is told to
    // expect no words but still sees the four to check against. Otherwise the person compares the
    // words read aloud. Both versions end with an [o/n] question whose answer consentReply reads.
    if (identityAttested)
        return {tr("La console de votre technicien vérifie elle-même la clé de cet ordinateur : en principe, il n’a "
                   "aucun mot à vous lire."),
                tr("S’il vous lit tout de même quatre mots, ce doivent être exactement ceux-ci : {0}", {words}),
                tr("Répondez o s’il ne vous a lu aucun mot ou exactement ceux-ci, n s’il vous en a lu d’autres. [o/n]")};
    return {tr("Votre interlocuteur va maintenant vous lire QUATRE MOTS. Écoutez-les, et comparez-les un par un avec "
               "ceux-ci."),
            tr("Les quatre mots : {0}", {words}), tr("Sont-ce les mêmes mots, dans le même ordre ? [o/n]")};
}

std::string sharingDeclined() { return tr("Vous avez choisi de ne pas partager votre écran : rien n’a été partagé."); }

std::string consentRepeat() { return tr("Répondez o (oui) ou n (non)."); }

std::string consentGivenByOption(bool accepted) {
    // The texts quote the option's own spellings, matching HostCommandLine's --consent values.
    return accepted ? tr("Accord donné d’office (--consent=accept).") : tr("Refus donné d’office (--consent=refuse).");
}

// Also used as the line for CollaborationAvailable.
std::string chatHint() {
    return tr("Vous pouvez écrire à votre technicien : tapez un message puis Entrée.");
}

std::string chatFailed(std::string_view reason) {
    // The reason is cut to one field of the line before it is inserted.
    return tr("Message non envoyé : {0}", {TerminalField::cut(reason)});
}

}  // namespace aidra::SessionEventText
