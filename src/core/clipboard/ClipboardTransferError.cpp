/*
 * Turns each clipboard transfer error kind into a message for the host's user through
 * AidraLocalization, and into a fixed diagnostic string for what().
 */
#include "core/clipboard/ClipboardTransferError.hpp"

#include "core/l10n/AidraLocalization.hpp"

namespace aidra {

std::string ClipboardTransferError::clientMessage(AidraLanguage language) const {
    switch (kind_) {
        case Kind::empty: return AidraLocalization::text("Copiez d’abord du texte sur ce Mac.", {}, language);
        // The limit in this message matches ClipboardLimits::maxTextBytes: 262,144 bytes is 256
        // KiB.
        case Kind::tooLarge: return AidraLocalization::text("Ce texte dépasse 256 Kio. Copiez une partie plus courte.", {}, language);
        case Kind::sessionNotSharing: return AidraLocalization::text("Attendez le début du partage avant d’envoyer du texte.", {}, language);
    }
    // Reached only for a value outside the enumeration, which gets an empty message.
    return {};
}

const char* ClipboardTransferError::what() const noexcept {
    switch (kind_) {
        case Kind::empty: return "presse-papiers vide";
        case Kind::tooLarge: return "texte du presse-papiers trop long";
        case Kind::sessionNotSharing: return "partage pas encore commencé";
    }
    // what() is noexcept, so the fallback is a static empty string.
    return "";
}

}  // namespace aidra
