/*
 * Turns a session's phase and live statistics into the short texts of its window. Each text goes
 * through the localization lookup in the requested language, keyed by its French source text.
 * phaseLabel picks a text and a colour from the phase, the session kind and the forced flag.
 * statsLine formats the bitrate through bitRateText and joins it with the frame rate, round trip
 * and drop count.
 */
#include "console/session/SessionPresentation.hpp"

#include "core/l10n/AidraLocalization.hpp"

namespace aidra::SessionPresentation {

PhaseLabel phaseLabel(const SessionPhase& phase, const SessionKind& kind, bool forced, AidraLanguage language) {
    // Binds the language once, so each case below only names its key and needs no arguments.
    const auto text = [&](TranslationKey key) { return AidraLocalization::text(key, {}, language); };
    using Case = SessionPhase::Case;
    switch (phase.kind()) {
        case Case::idle:
        case Case::requesting: return {text("Demande…"), PhaseColour::secondary};
        case Case::connecting: return {text("Connexion…"), PhaseColour::secondary};
        case Case::awaitingConsent:
            // A code session waits for the fingerprint rather than for the client, so it gets its
            // own text; both waiting texts are orange.
            if (kind.kind() == SessionKind::Case::code) return {text("En attente de l’empreinte"), PhaseColour::orange};
            return {text("En attente du client"), PhaseColour::orange};
        case Case::live:
            if (forced) return {text("Séance FORCÉE active"), PhaseColour::green};
            return {text("Séance active"), PhaseColour::green};
        case Case::ended: {
            // Only an ending whose severity is alarm turns the badge red; an ended phase with no
            // ending stays secondary.
            const bool alarm = phase.ending() && phase.ending()->severity == ViewerEnding::Severity::alarm;
            return {text("Terminée"), alarm ? PhaseColour::red : PhaseColour::secondary};
        }
    }
    // Reached only with a case value outside the enum; it falls back to the requesting label.
    return {text("Demande…"), PhaseColour::secondary};
}

std::string bitRateText(std::int64_t bitsPerSecond, AidraLanguage language) {
    // Integer division truncates: 999,999 gives "999 kb/s", 1,500 gives "1 kb/s", and 0 to 999
    // give "0 kb/s".
    if (bitsPerSecond < 1'000'000) return std::to_string(bitsPerSecond / 1000) + " kb/s";
    // From 1,000,000 up the value is converted to megabits, e.g. 2,460,000 becomes 2.46, and shown
    // with one fraction digit.
    return AidraLocalization::number(static_cast<double>(bitsPerSecond) / 1'000'000.0, 1, language) + " Mb/s";
}

std::string statsLine(const ViewerStats& stats, AidraLanguage language) {
    const std::string rate = bitRateText(stats.bitrate, language);
    const std::string fps = std::to_string(stats.fps);
    // An absent round trip shows an em dash instead of a number.
    const std::string rtt = stats.rttMS ? std::to_string(*stats.rttMS) + " ms" : "\u2014";
    const std::string dropped = std::to_string(stats.dropped);
    return AidraLocalization::text("{0} · {1} i/s · {2} · pertes : {3}", {rate, fps, rtt, dropped}, language);
}

}  // namespace aidra::SessionPresentation
