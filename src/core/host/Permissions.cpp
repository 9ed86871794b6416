/*
 * Implements the shared half of Permissions. status and request pass through to the platform's
 * virtual queries. The static helpers map each Requirement to its wire name, its settings-pane
 * address and name, and the translated lines that report what is missing. Of the code here, only
 * request's accessibility branch lets the system prompt, because it passes true.
 */
#include "core/host/Permissions.hpp"

#include "core/l10n/AidraLocalization.hpp"

namespace aidra {

Permissions::Status Permissions::status() {
    // Screen recording is queried first, then accessibility, matching the field order of Status so
    // the braces fill the right members.
    return {isGranted(Requirement::screenRecording), isGranted(Requirement::accessibility)};
}

bool Permissions::request(Requirement requirement) {
    switch (requirement) {
        case Requirement::screenRecording: return requestScreenRecording();
        case Requirement::accessibility: return requestAccessibility(true);
    }
    // Reached only for a value outside the two enumerators, such as a byte cast to Requirement; it
    // counts as not granted.
    return false;
}

std::string_view Permissions::rawValue(Requirement requirement) {
    // Every value other than screenRecording maps to "accessibility", so fromRawValue round-trips
    // both enumerators.
    return requirement == Requirement::screenRecording ? "screenRecording" : "accessibility";
}

std::optional<Permissions::Requirement> Permissions::fromRawValue(std::string_view text) {
    // A linear search over allRequirements with an exact, case-sensitive match, so "Accessibility"
    // yields nullopt.
    for (Requirement r : allRequirements)
        if (rawValue(r) == text) return r;
    return std::nullopt;
}

bool Permissions::blocksSession(Requirement requirement) { return requirement == Requirement::screenRecording; }

std::string_view Permissions::paneAddress(Requirement requirement) {
    return requirement == Requirement::screenRecording
               ? "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture"
               : "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
}

std::string Permissions::paneName(Requirement requirement) {
    return requirement == Requirement::screenRecording ? tr("Enregistrement de l'écran") : tr("Accessibilité");
}

std::vector<std::string> Permissions::statusText(Status status) {
    // Missing permissions are listed screen recording first; the fallback line is added only when
    // neither is missing. For example, {true, false} yields just the accessibility line, which
    // SessionEventText reuses for AccessibilityMissing.
    std::vector<std::string> lines;
    if (!status.screenRecording)
        lines.push_back(tr("Autorisation manquante : « Enregistrement de l'écran ». Sans elle, l'agent ne peut rien "
                           "montrer à distance."));
    if (!status.accessibility)
        lines.push_back(tr("Autorisation manquante : « Accessibilité ». Sans elle, l'opérateur peut voir l'écran mais "
                           "ne peut ni cliquer ni taper."));
    if (lines.empty()) lines.push_back(tr("Les deux autorisations sont accordées."));
    return lines;
}

}  // namespace aidra
