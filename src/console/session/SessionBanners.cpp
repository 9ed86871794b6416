/*
 * Builds the texts of the session view's banners, each passed through localization in the chosen
 * language. list reads the session state in a fixed order, adding an entry for each part that
 * applies: service notice, forced session, identity verdict, four-word reminder, offered remote
 * clipboard, then clipboard notice. verdictBanner maps each identity verdict to no banner, a
 * warning that asks for the four-word check, or an alarm without it.
 */
#include "console/session/SessionBanners.hpp"

#include "core/l10n/AidraLocalization.hpp"

namespace aidra::SessionBanners {

using Severity = ViewerEnding::Severity;

BannerText forcedBanner(AidraLanguage language) {
    return {Severity::warning, AidraLocalization::text("Séance FORCÉE : elle a démarré sans l’accord du client.", {}, language),
            AidraLocalization::text("Il voit un bandeau permanent qui le lui dit, avec votre nom, et garde le bouton "
                                    "« Terminer ». Votre motif est au journal d’audit.",
                                    {}, language)};
}

std::optional<VerdictBanner> verdictBanner(const HostVerdict& verdict, bool live, AidraLanguage language) {
    const auto text = [&](TranslationKey key, const TextArguments& arguments = {}) {
        return AidraLocalization::text(key, arguments, language);
    };
    // Warnings for an identity not checked automatically: the given reason is followed by one
    // shared sentence, and the detail depends on liveness, asking to compare the words now when
    // live or saying they will appear once sharing is accepted. Its true flag has the words shown
    // with the banner.
    const auto wordCheck = [&](std::string first) {
        std::string detail =
            live ? text("Demandez au client de vous lire les quatre mots affichés dans sa fenêtre Ostrel Aidra, et "
                        "comparez-les à ceux-ci. S’ils diffèrent, terminez la séance et prévenez votre responsable "
                        "d’assistance.")
                 : text("Une fois le partage accepté, le client verra quatre mots dans sa fenêtre : faites-les-lui "
                        "lire, et comparez-les à ceux-ci.");
        return VerdictBanner{
            {Severity::warning, first + text(" Son identité n’est donc PAS vérifiée automatiquement."), std::move(detail)},
            true};
    };
    switch (verdict.kind()) {
        case HostVerdict::Case::verified: return std::nullopt;
        case HostVerdict::Case::unknown:
            return wordCheck(text("Ce Mac n’a pas la clé de ce poste : il n’a pas été rattaché depuis cette application."));
        case HostVerdict::Case::absent:
            return wordCheck(text("Le service n’a transmis aucune attestation pour ce poste."));
        case HostVerdict::Case::divergent:
            // A changed key and a failed check are alarms carrying false, so no words are shown
            // with them.
            return VerdictBanner{{Severity::alarm, text("LA CLÉ DE CE POSTE A CHANGÉ depuis son rattachement."),
                                  text("Un poste rattaché à nouveau reçoit un nouvel identifiant ; celui-ci a gardé le "
                                       "sien. Quelqu’un s’intercale peut-être. N’allez pas plus loin sans avoir appelé "
                                       "le client, et prévenez votre responsable d’assistance.")},
                                 false};
        case HostVerdict::Case::invalid:
            // The verdict's reason fills the {0} slot of the title.
            return VerdictBanner{{Severity::alarm, text("L’identité de ce poste ne vérifie pas : {0}.", {verdict.reason()}),
                                  text("Ce n’est pas un incident de réseau. Terminez la séance, appelez le client, et "
                                       "prévenez votre responsable d’assistance.")},
                                 false};
    }
    // Reached only when kind() gives a value none of the cases above match.
    return std::nullopt;
}

std::vector<Entry> list(const State& state, AidraLanguage language) {
    std::vector<Entry> entries;
    using Kind = Entry::Kind;
    // A service notice is shown as given, without localization and with no detail.
    if (state.serviceNotice) entries.push_back({Kind::serviceNotice, BannerText{Severity::warning, *state.serviceNotice, {}}, false, {}});
    if (state.forced) entries.push_back({Kind::forced, forcedBanner(language), false, {}});
    // Only enrolled sessions that have not ended get a verdict banner; a verified verdict gives
    // none, so nothing is added.
    if (state.verdict && state.kind.kind() == SessionKind::Case::enrolled && !state.phase.isEnded())
        if (auto banner = verdictBanner(*state.verdict, state.phase.isLive(), language))
            entries.push_back({Kind::verdict, std::move(banner->banner), banner->withWords, {}});
    // While a code session is live, the words are shown with a detail line only and no banner of
    // their own.
    if (state.kind.kind() == SessionKind::Case::code && state.phase.isLive())
        entries.push_back({Kind::fourWords, std::nullopt, true,
                           AidraLocalization::text("Le client doit voir ces mêmes quatre mots dans sa fenêtre. S’il en "
                                                   "voit d’autres, terminez la séance et prévenez votre responsable "
                                                   "d’assistance.",
                                                   {}, language)});
    if (state.remoteClipboard) {
        // The localization helper's character count is turned into text to fill the {0} slot.
        const std::string count = std::to_string(AidraLocalization::characterCount(*state.remoteClipboard));
        entries.push_back({Kind::clipboardOffer,
                           BannerText{Severity::info,
                                      AidraLocalization::text("Le poste a transmis son presse-papiers ({0} caractères).",
                                                              {count}, language),
                                      AidraLocalization::text("Il n’entre dans le vôtre que si vous le demandez.", {}, language)},
                           false, {}});
    }
    // The clipboard notice is a bare text entry, with neither banner nor words.
    if (state.clipboardNotice) entries.push_back({Kind::clipboardNotice, std::nullopt, false, *state.clipboardNotice});
    return entries;
}

}  // namespace aidra::SessionBanners
