/*
 * Converts a quality mode to its wire word and back, and to a translated label.
 */
#include "core/session/QualityMode.hpp"

#include "core/l10n/AidraLocalization.hpp"

namespace aidra::qualityMode {

std::string_view rawValue(QualityMode mode) {
    switch (mode) {
        case QualityMode::automatic: return "auto";
        case QualityMode::economy: return "economy";
        case QualityMode::balanced: return "balanced";
        case QualityMode::detail: return "detail";
    }
    return "auto";
}

// Tries each case in allCases against rawValue, so the match is exact and case-sensitive; any
// other word gives none.
std::optional<QualityMode> fromRawValue(std::string_view word) {
    for (QualityMode m : allCases)
        if (rawValue(m) == word) return m;
    return std::nullopt;
}

std::string label(QualityMode mode) {
    switch (mode) {
        case QualityMode::automatic: return tr("Automatique");
        case QualityMode::economy: return tr("Économie");
        case QualityMode::balanced: return tr("Équilibré");
        case QualityMode::detail: return tr("Lisibilité");
    }
    return {};
}

}  // namespace aidra::qualityMode
