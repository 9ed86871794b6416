/*
 * Builds the French description of a CryptoError once, at construction, from its kind and
 * operation name, so what() only returns stored text.
 */
#include "core/crypto/CryptoError.hpp"

#include <utility>

namespace aidra {

namespace {
std::string describe(CryptoError::Kind kind, const std::string& operation) {
    switch (kind) {
        case CryptoError::Kind::invalidKey:
            return "clé refusée par la bibliothèque cryptographique : " + operation;
        case CryptoError::Kind::library:
            break;
    }
    // library and any value outside the enum reach this generic text.
    return "échec de la bibliothèque cryptographique : " + operation;
}
}  // namespace

// Members initialise in declaration order, so describe reads operation_ after the move and never
// the moved-from parameter.
CryptoError::CryptoError(Kind kind, std::string operation)
    : kind_(kind), operation_(std::move(operation)), description_(describe(kind_, operation_)) {}

}  // namespace aidra
