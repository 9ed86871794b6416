/*
 * Turns a session's phase into the card's translated status line and placeholder text, builds the
 * card's accessible label, and computes the display order of card titles. placeholder falls back
 * to phaseLabel for every phase that is not live, so both show the same wording.
 */
#include "console/hosts/SessionCardTexts.hpp"

#include <algorithm>
#include <numeric>

#include "core/l10n/AidraLocalization.hpp"
#include "core/l10n/LocalizedOrder.hpp"

namespace aidra::SessionCardTexts {

std::string phaseLabel(const SessionPhase& phase) {
    switch (phase.kind()) {
        case SessionPhase::Case::idle:
        case SessionPhase::Case::requesting:
        // idle and requesting share the connecting wording, so a card shows "Connexion en cours"
        // even before any request has gone out.
        case SessionPhase::Case::connecting: return tr("Connexion en cours");
        case SessionPhase::Case::awaitingConsent: return tr("En attente du client");
        case SessionPhase::Case::live: return tr("Partage actif");
        case SessionPhase::Case::ended: return tr("Séance terminée");
    }
    return {};
}

std::optional<std::string> placeholder(const SessionPhase& phase, bool firstFrameShown) {
    if (!phase.isLive()) return phaseLabel(phase);
    if (firstFrameShown) return std::nullopt;
    return tr("Première image en route…");
}

std::string accessibleLabel(const std::string& title) { return tr("Ouvrir la séance de {0}", {title}); }

std::vector<std::size_t> order(const std::vector<std::string>& titles) {
    std::vector<std::size_t> positions(titles.size());
    std::iota(positions.begin(), positions.end(), std::size_t{0});
    // Sorting indices instead of the titles gives the caller positions back, and stable_sort keeps
    // equal titles in input order: ["b", "a", "b"] gives [1, 0, 2].
    std::stable_sort(positions.begin(), positions.end(),
                     [&](std::size_t a, std::size_t b) { return LocalizedOrder::less(titles[a], titles[b]); });
    return positions;
}

}  // namespace aidra::SessionCardTexts
