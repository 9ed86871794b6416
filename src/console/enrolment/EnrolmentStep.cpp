/*
 * Builds the finished outcomes of an enrolment, each a severity with a translated message, plus
 * the finished and failed steps and the printable name of each step case. Only pinned is success
 * and carries the host id. otherKeyPinned, alreadyEnrolledHost and wordsDiffer are alarms.
 * keychainFailed, announcementRefused and closedWithoutKey are warnings, while sessionEnded takes
 * its severity from the viewer ending.
 */
#include "console/enrolment/EnrolmentStep.hpp"

#include "core/l10n/AidraLocalization.hpp"

namespace aidra {

using Severity = EnrolmentOutcome::Severity;

EnrolmentOutcome EnrolmentOutcome::pinned(std::string hostID) {
    return {Severity::success,
            tr("Le poste est rattaché, et sa clé d’identité est épinglée sur ce Mac : chaque séance la vérifiera "
               "désormais automatiquement."),
            std::move(hostID)};
}

EnrolmentOutcome EnrolmentOutcome::otherKeyPinned() {
    return {Severity::alarm,
            tr("Une AUTRE clé est déjà épinglée sur ce Mac pour ce poste : rien n’a été écrasé. Un changement de clé est "
               "un incident, pas une mise à jour — prévenez votre responsable d’assistance."),
            std::nullopt};
}

EnrolmentOutcome EnrolmentOutcome::alreadyEnrolledHost() {
    return {Severity::alarm,
            tr("Le poste a annoncé l’identifiant d’un poste DÉJÀ rattaché à votre entreprise. Un rattachement crée un "
               "poste neuf : rien n’a été épinglé. Prévenez votre responsable d’assistance."),
            std::nullopt};
}

// tr puts the store's error description in place of {0}; the host id is not kept, so this outcome
// is not a success.
EnrolmentOutcome EnrolmentOutcome::keychainFailed(std::string_view description) {
    return {Severity::warning,
            tr("La clé du poste est bien arrivée, mais elle n’a pas pu être rangée dans le trousseau de ce Mac ({0}). Le "
               "poste est rattaché, sans vérification possible ici.",
               {description}),
            std::nullopt};
}

EnrolmentOutcome EnrolmentOutcome::wordsDiffer() {
    return {Severity::alarm,
            tr("Vous avez indiqué que les quatre mots différaient : la liaison est interceptée. Rien n’a été épinglé, et "
               "le rattachement a été annulé. Ne recommencez pas : appelez le client sur son numéro habituel et prévenez "
               "votre responsable d’assistance."),
            std::nullopt};
}

// The host's reason takes the place of {0}.
EnrolmentOutcome EnrolmentOutcome::announcementRefused(std::string_view reason) {
    return {Severity::warning,
            tr("La clé annoncée par le poste a été refusée ({0}) : rien n’a été épinglé. Ouvrez un nouveau rattachement.",
               {reason}),
            std::nullopt};
}

EnrolmentOutcome EnrolmentOutcome::closedWithoutKey() {
    return {Severity::warning,
            tr("Le poste a fermé le rattachement sans transmettre sa clé à cette console. S’il a été rattaché, il "
               "apparaîtra dans la liste « non vérifiable ici » ; sinon, ouvrez un nouveau rattachement."),
            std::nullopt};
}

// Example: an info ending, such as one the operator stopped, becomes a warning with the same
// message; warning and alarm endings keep their severity.
EnrolmentOutcome EnrolmentOutcome::sessionEnded(const ViewerEnding& ending) {
    return {ending.severity == Severity::info ? Severity::warning : ending.severity, ending.message, std::nullopt};
}

// The private constructor takes only a case and ticket, so the outcome is set afterwards; a
// finished step carries no ticket.
EnrolmentStep EnrolmentStep::finished(EnrolmentOutcome outcome) {
    EnrolmentStep step(Case::finished);
    step.outcome_ = std::move(outcome);
    return step;
}

// The failure message is the only payload; ticket and outcome stay empty.
EnrolmentStep EnrolmentStep::failed(std::string message) {
    EnrolmentStep step(Case::failed);
    step.failure_ = std::move(message);
    return step;
}

std::string_view EnrolmentStep::name(Case c) noexcept {
    switch (c) {
        case Case::idle: return "idle";
        case Case::opening: return "opening";
        case Case::waitingForClient: return "waitingForClient";
        case Case::joining: return "joining";
        case Case::comparing: return "comparing";
        case Case::awaitingKey: return "awaitingKey";
        case Case::finished: return "finished";
        case Case::failed: return "failed";
    }
    // Reached only for a value outside the enumerators, such as one produced by a cast.
    return "?";
}

}  // namespace aidra
