#include "core/input/InputError.hpp"

#include "core/proto/DisplayText.hpp"

namespace aidra {

InputError InputError::unknownKeyCode(std::string_view keyName) {
    return InputError(Kind::unknownKeyCode, sanitizeDisplayText(keyName, keyNameLimit));
}

InputError::InputError(Kind kind, std::string keyName) : kind_(kind), keyName_(std::move(keyName)) {
    switch (kind_) {
        case Kind::unknownKeyCode: description_ = "touche sans équivalent macOS : " + keyName_; break;
        case Kind::accessibilityDenied:
            description_ = "autorisation « Accessibilité » requise pour injecter des événements";
            break;
        case Kind::eventCreationFailed: description_ = "création de l'événement CGEvent refusée"; break;
        case Kind::secureInputActive:
            description_ = "saisie sécurisée active : macOS rejette les frappes synthétisées";
            break;
    }
}

}  // namespace aidra
