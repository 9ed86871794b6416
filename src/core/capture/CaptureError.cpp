/*
 * Builds the capture errors: each factory fills only the field its kind uses (the display number
 * for unknownDisplay, the text for streamFailed) and passes 0 or an empty text otherwise. The
 * constructor composes the French description once, so what() returns stored text.
 */
#include "core/capture/CaptureError.hpp"

namespace aidra {

CaptureError CaptureError::unknownDisplay(std::int64_t displayID) {
    return CaptureError(Kind::unknownDisplay, displayID, {});
}

CaptureError CaptureError::streamFailed(std::string text) { return CaptureError(Kind::streamFailed, 0, std::move(text)); }

CaptureError::CaptureError(Kind kind, std::int64_t displayID, std::string text)
    : kind_(kind), displayID_(displayID), text_(std::move(text)) {
    switch (kind_) {
        // unknownDisplay(3) gives "écran inconnu : 3".
        case Kind::unknownDisplay: description_ = "écran inconnu : " + std::to_string(displayID_); break;
        case Kind::streamFailed: description_ = "flux de capture en échec : " + text_; break;
        case Kind::screenRecordingDenied:
            description_ = "autorisation « Enregistrement de l'écran » refusée ou non accordée";
            break;
        case Kind::noDisplay: description_ = "aucun écran partageable"; break;
        case Kind::alreadyStarted: description_ = "capture déjà démarrée"; break;
        case Kind::stoppedWhileStarting: description_ = "capture arrêtée pendant son démarrage"; break;
    }
}

}  // namespace aidra
