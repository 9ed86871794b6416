/*
 * Builds the two texts of a media failure from its kind: a translated message for the person at
 * the host, and a log line that wraps the inner error's text. what() returns that log line,
 * computed once in the constructor.
 */
#include "core/session/MediaUnavailable.hpp"

#include "core/l10n/AidraLocalization.hpp"

namespace aidra {

// what_ is built by logDescription, which reads kind_ and inner_. Those two must therefore be
// declared, and so initialised, before what_.
MediaUnavailable::MediaUnavailable(Kind kind, std::string innerText)
    : kind_(kind), inner_(std::move(innerText)), what_(logDescription()) {}

// The enrolled flag is ignored: each kind has one message for every host.
std::string MediaUnavailable::clientMessage(bool) const {
    switch (kind_) {
        case Kind::encoder:
            return tr("Votre Mac n'a pas réussi à préparer l'image de votre écran, la séance est arrêtée. "
                      "Redémarrez votre Mac, puis rappelez votre interlocuteur pour recommencer.");
        case Kind::capture:
            return tr("Votre Mac n'a pas réussi à filmer votre écran, la séance est arrêtée. Ouvrez le menu Pomme > "
                      "Réglages Système > Confidentialité et sécurité > Enregistrement de l'écran, vérifiez qu'Ostrel "
                      "Aidra y est bien coché, puis rappelez votre interlocuteur pour recommencer.");
        case Kind::format:
            return tr("L'image de votre écran n'arrive pas dans un format que votre interlocuteur peut afficher, la "
                      "séance est arrêtée. Redémarrez votre Mac, puis rappelez-le pour recommencer.");
    }
    return {};
}

std::string MediaUnavailable::logDescription() const {
    switch (kind_) {
        case Kind::encoder: return tr("encodeur indisponible : {0}", {inner_});
        case Kind::capture: return tr("démarrage de la capture : {0}", {inner_});
        case Kind::format: return tr("format inexploitable : {0}", {inner_});
    }
    return inner_;
}

}  // namespace aidra
