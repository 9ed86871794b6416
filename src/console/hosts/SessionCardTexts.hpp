#pragma once
// The texts of a running-session card in the host list's strip, from its session's
// phase, and the order of the cards.
//
//   label->setText(QString::fromStdString(aidra::SessionCardTexts::phaseLabel(controller.phase())));
#include <optional>
#include <string>
#include <vector>

#include "console/viewer/SessionPhase.hpp"

namespace aidra::SessionCardTexts {

// "Connexion en cours", "En attente du client", "Partage actif" or "Séance terminée".
std::string phaseLabel(const SessionPhase& phase);
// The line of the picture's placeholder: none while the live preview shows (live with a
// first image), "Première image en route…" when live before it, else the phase label.
std::optional<std::string> placeholder(const SessionPhase& phase, bool firstFrameShown);
// "Ouvrir la séance de {0}".
std::string accessibleLabel(const std::string& title);
// The positions of the titles in the strip's order (the interface language's, numbers
// by value); the order of equal titles is kept.
std::vector<std::size_t> order(const std::vector<std::string>& titles);

}  // namespace aidra::SessionCardTexts
