/*
 * Builds an X11Error of each kind with a French message for the user, adding the display name or
 * the error code only when there is one.
 */
#include "platform/x11/X11Error.hpp"

namespace aidra {

X11Error X11Error::cannotConnect(const std::string& displayName) {
    return X11Error(Kind::cannotConnect,
                    "connexion au serveur X impossible" + (displayName.empty() ? std::string() : " : " + displayName));
}

X11Error X11Error::requestFailed(const std::string& request, int code) {
    // A code of 0 adds nothing to the message.
    return X11Error(Kind::requestFailed, "requête X refusée : " + request +
                                             (code ? " (erreur " + std::to_string(code) + ")" : std::string()));
}

X11Error X11Error::unsupportedFormat(int depth, int bitsPerPixel) {
    return X11Error(Kind::unsupportedFormat, "format d'écran non pris en charge : profondeur " + std::to_string(depth) +
                                                 ", " + std::to_string(bitsPerPixel) + " bits par pixel");
}

}  // namespace aidra
