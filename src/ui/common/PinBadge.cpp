/*
 * A SymbolLabel whose symbol, text and colour all follow one flag: pinned gives the green
 * checkmark shield with "Clé épinglée", unpinned the grey slashed shield with "Non vérifiable
 * ici". The tooltip explains the case shown.
 */
#include "ui/common/PinBadge.hpp"

#include "core/l10n/AidraLocalization.hpp"
#include "ui/common/OutsideText.hpp"

namespace aidra::ui {

PinBadge::PinBadge(bool pinned, QWidget* parent)
    : SymbolLabel(pinned ? Symbol::checkmarkShieldFill : Symbol::shieldSlash,
                  qs(pinned ? aidra::tr("Clé épinglée") : aidra::tr("Non vérifiable ici")),
                  pinned ? StatusColour::green : StatusColour::secondary, textFont(TextStyle::body), parent),
      pinned_(pinned) {
    // The tooltip goes through plainToolTip, so its text is shown literally and never read as
    // markup.
    setToolTip(plainToolTip(qs(
        pinned ? aidra::tr("La clé d’identité de ce poste a été reçue sur ce Mac pendant son rattachement : chaque séance la "
                    "vérifie automatiquement.")
               : aidra::tr("Ce poste n’a pas été rattaché depuis ce Mac : sa clé n’y est pas épinglée, et son identité ne peut "
                    "pas être vérifiée automatiquement. Rattachez-le depuis cette application pour qu’elle le soit."))));
}

}  // namespace aidra::ui
