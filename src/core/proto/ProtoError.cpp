/*
 * Builds each ProtoError through a factory that sets its kind and only the payload fields it uses,
 * leaving the rest zero. The private constructor composes the fixed French description once, so
 * what() and description() return the stored text without rebuilding it.
 */
#include "core/proto/ProtoError.hpp"

#include <cstdio>

#include "core/proto/Frame.hpp"

namespace aidra {

namespace {

std::string describe(ProtoError::Kind kind, std::uint8_t typeByte, std::uint64_t first, std::uint64_t second) {
    using K = ProtoError::Kind;
    switch (kind) {
        case K::badType: {
            // Two hex digits plus the terminator fit exactly, so type byte 0x4A reads "type de
            // message inconnu : 0x4A".
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", typeByte);
            return std::string("type de message inconnu : 0x") + hex;
        }
        case K::tooLarge:
            // A 5000000-byte payload is reported against Frame::maxPayload, 4194304.
            return "charge utile de " + std::to_string(first) + " octets au-delà de la limite de " +
                   std::to_string(Frame::maxPayload);
        case K::replayedSequence:
            return "rejeu détecté : séquence " + std::to_string(first) + " reçue après " + std::to_string(second);
        case K::shortFrame:
            return "trame tronquée : moins de " + std::to_string(Frame::headerLength) + " octets d'en-tête";
        case K::lengthMismatch:
            return "longueur annoncée incohérente avec le tampon reçu";
        case K::aead:
            return "échec du déchiffrement authentifié";
        case K::badKeyLength:
            return "longueur de clé invalide (32 octets attendus)";
        case K::nonContributoryKey:
            return "clé publique du pair non contributoire : secret partagé nul (§3.1)";
    }
    // Reached only for a Kind value outside the listed cases, which gives an empty description.
    return {};
}

}  // namespace

ProtoError::ProtoError(Kind kind, std::uint8_t typeByte, std::uint64_t first, std::uint64_t second)
    : kind_(kind), typeByte_(typeByte), first_(first), second_(second),
      description_(describe(kind, typeByte, first, second)) {}

ProtoError ProtoError::badType(std::uint8_t typeByte) { return {Kind::badType, typeByte, 0, 0}; }
ProtoError ProtoError::tooLarge(std::uint64_t length) { return {Kind::tooLarge, 0, length, 0}; }
// got goes in the first slot and last in the second, matching the got() and last() accessors.
ProtoError ProtoError::replayedSequence(std::uint64_t got, std::uint64_t last) {
    return {Kind::replayedSequence, 0, got, last};
}
ProtoError ProtoError::shortFrame() { return {Kind::shortFrame, 0, 0, 0}; }
ProtoError ProtoError::lengthMismatch() { return {Kind::lengthMismatch, 0, 0, 0}; }
ProtoError ProtoError::aead() { return {Kind::aead, 0, 0, 0}; }
ProtoError ProtoError::badKeyLength() { return {Kind::badKeyLength, 0, 0, 0}; }
ProtoError ProtoError::nonContributoryKey() { return {Kind::nonContributoryKey, 0, 0, 0}; }

}  // namespace aidra
