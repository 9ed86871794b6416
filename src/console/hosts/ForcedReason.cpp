/*
 * Validates the forced-session reason as it is typed and supplies the sheet's fixed texts. check
 * cleans the text with RelayText::reason, decides whether the red required text shows, and builds
 * the counter from the typed text. The fixed texts are function-local statics, returned by
 * reference and valid for the rest of the process.
 */
#include "console/hosts/ForcedReason.hpp"

#include "console/service/APIError.hpp"
#include "core/text/UnicodeText.hpp"
#include "core/l10n/AidraLocalization.hpp"

namespace aidra::ForcedReason {

// What the technician sees as characters: "é" typed as e and a combining accent is one.
std::size_t count(std::string_view typed) { return AidraLocalization::characterCount(typed); }

Check check(std::string_view typed) {
    Check c;
    c.cleaned = RelayText::reason(typed);
    // An empty field shows no red text; it appears only when something was typed but cleaning left
    // nothing to send.
    c.showsRequired = !typed.empty() && !c.cleaned;
    // The counter counts the typed text, not the cleaned one, so it can read past the limit, e.g.
    // "250 / 200 caractères".
    c.counter = tr("{0} / {1} caractères", {std::to_string(count(typed)), std::to_string(limit)});
    return c;
}

const std::string& title() {
    static const std::string text = tr("Démarrer une séance SANS l’accord du client");
    return text;
}

const std::vector<std::string>& warnings() {
    static const std::vector<std::string> texts{
        tr("Le client verra sur son écran un bandeau permanent et inamovible disant que la séance a démarré sans son "
           "accord. Votre nom y sera affiché."),
        tr("Votre nom, la date, le poste et le motif ci-dessous partent au journal d’audit de votre entreprise, "
           "nominativement. C’est cette ligne qu’on relira le jour d’un litige."),
        tr("Le client garde le bouton « Terminer » à tout moment : le forçage donne l’accès, il ne lui retire jamais le "
           "pouvoir de couper."),
    };
    return texts;
}

const std::string& confirmLabel() {
    static const std::string text = tr("Forcer la séance sur ce poste");
    return text;
}

const std::string& requiredMessage() { return APIError::reasonRequiredMessage(); }

}  // namespace aidra::ForcedReason
