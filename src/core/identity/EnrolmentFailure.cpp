/*
 * Builds each enrolment failure through factories that fill only the fields its kind uses, and
 * turns the kind into two texts: one for the person at the host and a technical one for the log.
 * The log text is computed once in the constructor and kept in what_, so what() can return it
 * without work, while clientMessage() looks its text up through tr on every call. For
 * pinnedButNotStored the text field carries the host id, and describe() flattens the stored errors
 * into their own messages for the log text.
 */
#include "core/identity/EnrolmentFailure.hpp"

#include "core/l10n/AidraLocalization.hpp"
#include "core/session/SessionPayload.hpp"

namespace aidra {

// what_ is initialised from description(), which reads kind_, text_, underlying_, withdrawn_ and
// withdrawalError_, so what_ must stay declared after those members or description() would read
// unset fields.
EnrolmentFailure::EnrolmentFailure(Kind kind, std::string text, std::exception_ptr underlying, bool withdrawn,
                                   std::exception_ptr withdrawalError)
    : kind_(kind),
      text_(std::move(text)),
      underlying_(std::move(underlying)),
      withdrawn_(withdrawn),
      withdrawalError_(std::move(withdrawalError)),
      what_(description()) {}

EnrolmentFailure EnrolmentFailure::sessionLost(std::exception_ptr underlying) {
    return EnrolmentFailure(Kind::sessionLost, {}, std::move(underlying));
}
EnrolmentFailure EnrolmentFailure::rejected(std::string detail) { return EnrolmentFailure(Kind::rejected, std::move(detail)); }
EnrolmentFailure EnrolmentFailure::transport(std::exception_ptr underlying) {
    return EnrolmentFailure(Kind::transport, {}, std::move(underlying));
}
EnrolmentFailure EnrolmentFailure::unreadable(std::string detail) {
    return EnrolmentFailure(Kind::unreadable, std::move(detail));
}
// The host id is kept in text_ and the store error in underlying_, the slots that shownHostID()
// and description() read for this kind.
EnrolmentFailure EnrolmentFailure::pinnedButNotStored(std::string hostID, std::exception_ptr storeError, bool withdrawn,
                                                      std::exception_ptr withdrawalError) {
    return EnrolmentFailure(Kind::pinnedButNotStored, std::move(hostID), std::move(storeError), withdrawn,
                            std::move(withdrawalError));
}

// An exception_ptr can only be inspected by rethrowing it: a null pointer gives "-", a
// std::exception gives its what(), and anything else gives a fixed fallback text.
std::string EnrolmentFailure::describe(const std::exception_ptr& error) {
    if (!error) return "-";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "erreur inconnue";
    }
}

std::string EnrolmentFailure::shownHostID() const { return SessionPayload::displayIdentifier(text_); }

// transport and unavailable share one message; the trailing empty return is reached only if kind_
// holds a value outside the enumeration.
std::string EnrolmentFailure::clientMessage() const {
    switch (kind_) {
    case Kind::sessionLost:
        return tr("Le rattachement de ce poste n'a pas abouti : la connexion s'est arrêtée avant la fin. Rien n'a été "
                  "enregistré. Rappelez votre interlocuteur, il vous donnera un nouveau code.");
    case Kind::rejected:
        return tr("Le rattachement a été refusé : le nom donné à ce poste n'a pas été accepté. Réessayez avec un nom plus "
                  "court, ou rappelez votre interlocuteur.");
    case Kind::transport:
    case Kind::unavailable:
        return tr("Notre service ne répond pas pour le moment, le rattachement n'a pas eu lieu et rien n'a été "
                  "enregistré. Réessayez dans quelques minutes.");
    case Kind::unreadable:
        return tr("Notre service a répondu quelque chose que ce programme ne comprend pas, le rattachement n'a pas eu "
                  "lieu. Rappelez votre interlocuteur : il vous indiquera la version à installer.");
    // When the withdrawal failed, the message hands the displayed host id to the person so that
    // the technician can remove the entry by hand.
    case Kind::pinnedButNotStored:
        if (withdrawn_)
            return tr("Ce poste a bien été rattaché chez votre interlocuteur, mais votre Mac n'a pas pu conserver la clé "
                      "qui va avec : le rattachement aurait été inutilisable. Nous l'avons donc annulé de l'autre côté, "
                      "et il ne reste rien. Rappelez votre interlocuteur, il vous donnera un nouveau code.");
        return tr("Ce poste a bien été rattaché chez votre interlocuteur, mais votre Mac n'a pas pu conserver la clé qui "
                  "va avec : ce rattachement est inutilisable, et nous n'avons pas réussi à l'annuler de l'autre côté. "
                  "Rappelez votre interlocuteur et demandez-lui de RETIRER de sa liste le poste portant l'identifiant "
                  "{0} — sans quoi il y restera pour rien.",
                  {shownHostID()});
    case Kind::refused:
        return tr("Ce code n'a pas été accepté. Il est peut-être périmé, ou déjà utilisé. Rappelez votre interlocuteur et "
                  "demandez-lui un nouveau code.");
    case Kind::alreadyEnrolledElsewhere:
        return tr("Ce poste est déjà rattaché à une autre entreprise. Il faut d'abord l'en retirer depuis ce poste — la "
                  "commande « unenrol » — avant de le rattacher ici.");
    case Kind::rateLimited:
        return tr("Trop de tentatives en peu de temps. Patientez une minute, puis recommencez avec un nouveau code.");
    }
    return {};
}

// Each HTTP kind names its status, so a refused code logs "POST /api/enrolment/complete → 404 (…)"
// with no further detail.
std::string EnrolmentFailure::description() const {
    switch (kind_) {
    case Kind::sessionLost: return tr("séance de cérémonie fermée : {0}", {describe(underlying_)});
    case Kind::rejected: return tr("POST /api/enrolment/complete → 400 : {0}", {text_});
    case Kind::transport: return tr("transport : {0}", {describe(underlying_)});
    case Kind::unreadable: return tr("réponse hors contrat : {0}", {text_});
    // The text is built in two parts: a shared prefix with the host id and store error ending in
    // "dépose ", then a success suffix or a failure suffix that names the withdrawal error.
    case Kind::pinnedButNotStored: {
        std::string first = tr("clé ÉPINGLÉE côté relais (host_id {0}) puis rangement local en échec : {1} — dépose ",
                               {shownHostID(), describe(underlying_)});
        if (withdrawn_) return first + tr("réussie, l'épinglage est défait");
        return first + tr("EN ÉCHEC : {0} — le poste reste dans la liste du tenant", {describe(withdrawalError_)});
    }
    case Kind::refused: return tr("POST /api/enrolment/complete → 404 (code ou cérémonie non recevable)");
    case Kind::alreadyEnrolledElsewhere: return tr("POST /api/enrolment/complete → 409");
    case Kind::rateLimited: return tr("POST /api/enrolment/complete → 429");
    case Kind::unavailable: return tr("POST /api/enrolment/complete → 503");
    }
    return {};
}

}  // namespace aidra
