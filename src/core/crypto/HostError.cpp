/*
 * Creates HostError values through three named factories. Each factory fills only the members its
 * kind uses, leaving the others empty or zero. The French description is fixed once at
 * construction.
 */
#include "core/crypto/HostError.hpp"

#include <utility>

namespace aidra {

namespace {
std::string describe(HostError::Kind kind, const std::string& field, std::size_t byteCount) {
    switch (kind) {
        case HostError::Kind::malformed:
            return "champ \u00AB " + field + " \u00BB illisible dans l'attestation du poste";
        case HostError::Kind::nameTooLong:
            // The maximum is fixed text in the message; only the actual byte count varies.
            return "nom de poste trop long : " + std::to_string(byteCount) + " octets, maximum 65535";
        case HostError::Kind::exclusiveHelloFields:
            break;
    }
    // exclusiveHelloFields and any value outside the enum reach this text.
    return "\u00AB enrolment_code \u00BB et \u00AB host \u00BB sont mutuellement exclusifs";
}
}  // namespace

HostError::HostError(Kind kind, std::string field, std::size_t byteCount)
    : kind_(kind), field_(std::move(field)), byteCount_(byteCount), description_(describe(kind_, field_, byteCount_)) {}

HostError HostError::malformed(std::string field) { return HostError(Kind::malformed, std::move(field), 0); }
// field is left empty, so equality in practice compares kind and byteCount.
HostError HostError::nameTooLong(std::size_t byteCount) { return HostError(Kind::nameTooLong, {}, byteCount); }
HostError HostError::exclusiveHelloFields() { return HostError(Kind::exclusiveHelloFields, {}, 0); }

}  // namespace aidra
