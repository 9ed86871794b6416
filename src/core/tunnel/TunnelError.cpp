/*
 * Builds TunnelError values with their fixed French descriptions. The constructor sets the texts
 * that need no data. The unexpected, closed and sendQueueOverflow factories also store their extra
 * fields and compose the description from them.
 */
#include "core/tunnel/TunnelError.hpp"

#include <cstdio>

namespace aidra {

TunnelError::TunnelError(Kind kind) : kind_(kind) {
    switch (kind) {
        case Kind::textMessageReceived: description_ = "message texte reçu : le protocole n'accepte que du binaire"; break;
        case Kind::peerKeyInvalid: description_ = "clé publique du pair illisible"; break;
        case Kind::notEstablished: description_ = "session non établie : aucune clé dérivée"; break;
        case Kind::consentPending:
            description_ = "le client n'a pas encore confirmé l'empreinte : aucune image ne peut partir (§5)";
            break;
        case Kind::unexpected:
        case Kind::closed:
        // These kinds leave the description empty here; only their factories give a complete
        // error.
        case Kind::sendQueueOverflow: break;  // filled by their factories
    }
}

TunnelError TunnelError::unexpected(MsgType type, std::string state) {
    TunnelError e(Kind::unexpected);
    e.type_ = type;
    e.state_ = std::move(state);
    char hex[8];
    // Formats the message type as two uppercase hex digits, for example a raw value of 7 becomes
    // "0x07", and the result is placed in the description along with the state name.
    std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(rawValue(type)));
    e.description_ = std::string("message ") + hex + " inattendu dans l'état " + e.state_;
    return e;
}

TunnelError TunnelError::closed(CloseCode code, std::optional<std::string> reason) {
    TunnelError e(Kind::closed);
    e.code_ = code;
    e.reason_ = std::move(reason);
    e.description_ = "connexion fermée par le relais (code " + std::to_string(code) + ")";
    // The dash and reason are appended only for a non-empty reason. For example, code 1000 with
    // reason "bye" ends in "(code 1000) — bye", and an empty reason leaves just the code.
    if (e.reason_ && !e.reason_->empty()) e.description_ += " \u2014 " + *e.reason_;
    return e;
}

TunnelError TunnelError::sendQueueOverflow(std::int64_t queuedBytes) {
    TunnelError e(Kind::sendQueueOverflow);
    // Reports the byte count that was waiting when the relay stopped reading.
    e.description_ = "le relais ne lit plus : " + std::to_string(queuedBytes) + " octets en attente d'envoi";
    return e;
}

}  // namespace aidra
