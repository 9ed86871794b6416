/*
 * Builds the French description of each encoder error once at construction. The factories store
 * the status or size in a single int64 value, which is 0 for kinds that have none.
 */
#include "core/video/EncoderError.hpp"

namespace aidra {

namespace {

std::string describe(EncoderError::Kind kind, std::int64_t value) {
    using K = EncoderError::Kind;
    switch (kind) {
        case K::sessionCreation:
            return "création de la session VideoToolbox refusée (" + std::to_string(value) + ")";
        case K::encodeFailed: return "encodage en échec (" + std::to_string(value) + ")";
        case K::unsupportedNALLengthSize:
            // For example, a size of 2 gives "préfixe de longueur NAL de 2 octets : le protocole
            // en attend 4".
            return "préfixe de longueur NAL de " + std::to_string(value) + " octets : le protocole en attend 4";
        case K::noFormatDescription: return "échantillon sans description de format";
        case K::avccUnavailable: return "boîte avcC introuvable";
    }
    // Reached only for a kind value outside the enumeration, which leaves an empty description.
    return {};
}

}  // namespace

EncoderError::EncoderError(Kind kind, std::int64_t value)
    : kind_(kind), value_(value), description_(describe(kind, value)) {}

// The 32-bit status is widened into the shared 64-bit value field.
EncoderError EncoderError::sessionCreation(std::int32_t status) { return {Kind::sessionCreation, status}; }
EncoderError EncoderError::encodeFailed(std::int32_t status) { return {Kind::encodeFailed, status}; }
EncoderError EncoderError::unsupportedNALLengthSize(std::int64_t size) {
    return {Kind::unsupportedNALLengthSize, size};
}
EncoderError EncoderError::noFormatDescription() { return {Kind::noFormatDescription, 0}; }
EncoderError EncoderError::avccUnavailable() { return {Kind::avccUnavailable, 0}; }

}  // namespace aidra
