/*
 * Builds the translated lines of two notices for the person at the host: one says a session
 * started without their agreement, the other that such an attempt was refused. Lines without an
 * argument go through tr once and are kept in function-local statics. Lines holding the operator's
 * name or the reason are translated on each call, with the value substituted for {0}. Each lines()
 * function assembles its notice in a fixed order. The session notice always has four lines,
 * falling back to the missing-reason line, while the refusal notice simply leaves the reason line
 * out.
 */
#include "core/host/ForcedSessionText.hpp"

#include "core/l10n/AidraLocalization.hpp"

namespace aidra {

namespace {

// Absent and empty reasons are treated alike; a reason of spaces still counts as a reason.
bool hasReason(std::optional<std::string_view> reason) { return reason && !reason->empty(); }

}  // namespace

// Lines without argument are translated at their first use and kept: the process
// language never changes.

const std::string& ForcedSessionText::title() {
    // Function-local static initialization is thread-safe in C++, so concurrent first calls
    // translate the line once.
    static const std::string text = tr("Séance démarrée SANS votre accord");
    return text;
}

std::string ForcedSessionText::body(std::string_view operatorName) {
    return tr("{0} voit votre écran en ce moment. La séance n'a pas attendu votre réponse.", {operatorName});
}

std::optional<std::string> ForcedSessionText::reasonLine(std::optional<std::string_view> reason) {
    if (!hasReason(reason)) return std::nullopt;
    return tr("Motif indiqué par cette personne : « {0} »", {*reason});
}

const std::string& ForcedSessionText::missingReason() {
    static const std::string text = tr("Aucun motif ne nous a été communiqué, alors qu'il est obligatoire.");
    return text;
}

const std::string& ForcedSessionText::stopHint() {
    static const std::string text =
        tr("Vous pouvez y mettre fin immédiatement : le bouton rouge, en bas de cette fenêtre, arrête tout.");
    return text;
}

std::vector<std::string> ForcedSessionText::lines(std::string_view operatorName,
                                                  std::optional<std::string_view> reason) {
    // With no reason, or an empty one, the third line is missingReason, so the result has four
    // lines in every case.
    return {title(), body(operatorName), reasonLine(reason).value_or(missingReason()), stopHint()};
}

const std::string& ForcedRefusalText::title() {
    static const std::string text = tr("Tentative d'accès SANS votre accord — REFUSÉE");
    return text;
}

std::string ForcedRefusalText::body(std::string_view operatorName) {
    return tr("{0} a demandé à prendre la main sur ce Mac sans vous le demander.", {operatorName});
}

const std::string& ForcedRefusalText::cause(bool enrolled) {
    // Both texts are initialized on the first call whichever value enrolled has, since control
    // passes both declarations.
    static const std::string enrolledText =
        tr("Vous n'avez pas autorisé cela sur ce poste : la connexion a été coupée.");
    static const std::string notEnrolledText =
        tr("Ce poste n'est rattaché à aucune entreprise — personne n'a ce droit ici. La connexion a été coupée.");
    return enrolled ? enrolledText : notEnrolledText;
}

std::optional<std::string> ForcedRefusalText::reasonLine(std::optional<std::string_view> reason) {
    if (!hasReason(reason)) return std::nullopt;
    return tr("Motif invoqué : « {0} »", {*reason});
}

const std::string& ForcedRefusalText::advice() {
    static const std::string text = tr(
        "Rien n'a été partagé. Si vous n'attendiez aucun dépannage, signalez-le : ce n'est pas un incident ordinaire.");
    return text;
}

std::vector<std::string> ForcedRefusalText::lines(std::string_view operatorName,
                                                  std::optional<std::string_view> reason, bool enrolled) {
    // For example, with a reason the notice has five lines: title, body, cause, reason line and
    // advice. With no reason, or an empty one, it has four.
    std::vector<std::string> out{title(), body(operatorName), cause(enrolled)};
    if (auto line = reasonLine(reason)) out.push_back(std::move(*line));
    out.push_back(advice());
    return out;
}

}  // namespace aidra
