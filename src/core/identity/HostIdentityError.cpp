#include "core/identity/HostIdentityError.hpp"

namespace aidra {

HostIdentityError HostIdentityError::alreadyEnrolled(std::string tenantName) {
    std::string d = "ce poste est déjà rattaché à « " + tenantName + " » : désenrôlez-le d'abord";
    return HostIdentityError(Kind::alreadyEnrolled, std::move(tenantName), std::move(d));
}
HostIdentityError HostIdentityError::emptyField(std::string field) {
    std::string d = "champ obligatoire vide : " + field;
    return HostIdentityError(Kind::emptyField, std::move(field), std::move(d));
}
HostIdentityError HostIdentityError::notEnrolled() {
    return HostIdentityError(Kind::notEnrolled, {}, "ce poste n'est rattaché à aucun tenant");
}

HostAuthError HostAuthError::malformed(std::string text) {
    std::string d = "attestation impossible à construire : " + text;
    return HostAuthError(Kind::malformed, std::move(text), std::move(d));
}
HostAuthError HostAuthError::notEnrolled() {
    return HostAuthError(Kind::notEnrolled, {}, "poste non enrôlé : aucune identité à prouver");
}

}  // namespace aidra
