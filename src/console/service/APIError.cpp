/*
 * Turns a failed service answer into an APIError that holds a kind, the HTTP status, an optional
 * cleaned error code and a user message in the chosen language. forResponse reads the answer's
 * "error" string through errorCode. It then picks the kind from the status, and the message from
 * the status and that code, falling back to a default message for each status. The fixed messages
 * are built once per process in every language and returned by reference. malformed and
 * unreachable build errors with status 0 and no code, for failures that have no answer to read.
 */
#include "console/service/APIError.hpp"

#include "core/text/RelayText.hpp"
#include "console/service/ServiceDTOs.hpp"
#include "core/l10n/AidraLocalization.hpp"

#include <nlohmann/json.hpp>

#include <array>

namespace aidra {

namespace {

// Reads the code from a body such as {"error":"force_not_allowed"}. An oversized body, unparsable
// JSON, a non-object, or a missing or non-string error field all give no code, and forResponse
// then uses the status's default message.
std::optional<std::string> errorCode(const std::string& body) {
    if (body.size() > APIError::errorBodyLimit) return std::nullopt;
    nlohmann::json json;
    try {
        json = ProtoJSON::parse(bytesOf(body), maxAnswerDepth);
    } catch (const ProtoJSONError&) {
        return std::nullopt;
    }
    if (!json.is_object()) return std::nullopt;
    const auto it = json.find("error");
    if (it == json.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Fills one slot per language, indexed by the language's numeric value, so the array order follows
// AidraLanguage's values.
std::array<std::string, 3> inEveryLanguage(TranslationKey key) {
    std::array<std::string, 3> texts;
    for (const auto language : AidraLanguage::allCases())
        texts[static_cast<AidraLanguage::Value>(language)] = AidraLocalization::text(key, TextArguments(), language);
    return texts;
}

}  // namespace

// A missing code stays absent. Status 0 is what the errors raised without an HTTP answer carry.
APIError::APIError(Kind kind, int status, std::optional<std::string> code, std::string message)
    : kind_(kind), status_(status), message_(std::move(message)) {
    // The code may end up in a log or a message: only its cleaned form is kept.
    if (code) code_ = RelayText::sanitize(*code, codeLimit);
}

// Each static is translated into the three languages at its first use, then kept.
#define AIDRA_STATIC_MESSAGE(name, key)                                  \
    const std::string& APIError::name(AidraLanguage language) {          \
        static const std::array<std::string, 3> texts = inEveryLanguage(key); \
        return texts[static_cast<AidraLanguage::Value>(language)];       \
    }
// A function-local static is initialised only once, even when first calls happen at the same time,
// so every later call returns a reference to the same stored text.
AIDRA_STATIC_MESSAGE(invalidCredentialsMessage,
                     "E-mail ou mot de passe incorrect. Si votre compte demande un code à usage unique, vérifiez-le également.")
AIDRA_STATIC_MESSAGE(reasonRequiredMessage,
                     "Le motif est obligatoire : il part au journal d’audit et c’est lui qu’on relira le jour d’un litige. Une suite d’espaces n’est pas un motif.")
AIDRA_STATIC_MESSAGE(forceNotAllowedMessage,
                     "Ce poste refuse l’accès forcé. Le réglage a été choisi à l’enrôlement et ne peut être changé que depuis le poste lui-même, jamais depuis une console.")
AIDRA_STATIC_MESSAGE(hostOfflineMessage,
                     "Ce poste est hors ligne : il peut être en veille, sans réseau ou Ostrel Aidra fermé. Demandez au client de le réveiller, de vérifier sa connexion et d’ouvrir Ostrel Aidra, puis actualisez.")
AIDRA_STATIC_MESSAGE(unknownSessionCodeMessage, "Code inconnu, expiré ou déjà utilisé. Demandez un nouveau code au client.")
AIDRA_STATIC_MESSAGE(enrolmentCodeMessage,
                     "Le service a rendu un code de rattachement qui n’est pas six chiffres. Rien n’a été affiché : un code que vous ne pouvez pas vérifier des yeux ne doit pas être dicté à un client. Réessayez, et si cela se reproduit, prévenez l’exploitant du service.")
#undef AIDRA_STATIC_MESSAGE

APIError APIError::forResponse(int status, const std::string& body, bool claim, AidraLanguage language) {
    // Every message below is looked up in the requested language rather than the current one.
    const auto tr = [language](TranslationKey key, const TextArguments& arguments = {}) {
        return AidraLocalization::text(key, arguments, language);
    };
    const std::optional<std::string> code = errorCode(body);
    // With no code, is() is false for every name, so each status falls to its default message.
    const auto is = [&](const char* c) { return code && *code == c; };
    const auto make = [&](Kind kind, std::string message) { return APIError(kind, status, code, std::move(message)); };
    // Some statuses check their specific codes in order before the default. A status not listed,
    // such as 500, becomes unexpected with its number in the message.
    switch (status) {
    case 400:
        if (is("reason_required")) return make(Kind::badRequest, reasonRequiredMessage(language));
        return make(Kind::badRequest, tr("Le service a refusé la demande : elle est incomplète ou mal formée."));
    case 401:
        return make(Kind::unauthenticated, tr("Votre session a expiré. Reconnectez-vous."));
    case 403:
        if (is("strong_auth_required"))
            return make(Kind::forbidden, tr("Votre entreprise exige une connexion forte. Reconnectez cette console par le navigateur avec votre MFA ou votre clé d’accès."));
        if (is("mfa_setup_required"))
            return make(Kind::forbidden, tr("Votre entreprise exige le MFA. Activez-le depuis Mon profil sur le site pour accéder au parc."));
        if (is("force_not_allowed")) return make(Kind::forbidden, forceNotAllowedMessage(language));
        return make(Kind::forbidden, tr("Cette action n’est pas autorisée pour votre compte."));
    // unknown_workspace takes priority over the claim flag. Otherwise the claim flag alone decides
    // between the session-code message and the host-offline message.
    case 404:
        if (is("unknown_workspace")) return make(Kind::notFound, tr("Espace client ou attribution introuvable."));
        return make(Kind::notFound, claim ? unknownSessionCodeMessage(language) : hostOfflineMessage(language));
    case 409:
        if (is("primary_responsibility"))
            return make(Kind::conflict, tr("Transférez la responsabilité de l’entreprise depuis les réglages web avant de retirer ce rôle ou de suspendre le titulaire."));
        if (is("workspace_conflict"))
            return make(Kind::conflict, tr("Ce nom existe déjà, cet espace contient encore des postes ou l’échéance dépasse les limites permises."));
        // Any other 409 code is worded as a session already running on the host.
        return make(Kind::conflict, tr("Une séance est déjà en cours sur ce poste."));
    case 429:
        return make(Kind::rateLimited, tr("Trop de tentatives coup sur coup. Patientez une minute avant de réessayer."));
    case 503:
        if (is("relay_draining")) return make(Kind::unavailable, tr("Une maintenance est préparée. Réessayez après le redémarrage."));
        if (is("intervention_capacity"))
            return make(Kind::unavailable, tr("La capacité d’intervention est atteinte. Terminez une séance ou réessayez plus tard. Le poste reste en ligne et le code reste valable jusqu’à son échéance."));
        return make(Kind::unavailable, tr("Le service Ostrel Aidra ne peut pas répondre en ce moment. Réessayez dans une minute."));
    default:
        // For example a 502 gives Kind::unexpected and "(HTTP 502)" in the message.
        return make(Kind::unexpected, tr("Le service a refusé la demande (HTTP {0}).", {std::to_string(status)}));
    }
}

// Status 0 and no code. The detail is itself a translation key: it is translated first, then
// inserted as {0} in the outer message.
APIError APIError::malformed(TranslationKey detail, AidraLanguage language) {
    return APIError(Kind::malformedResponse, 0, std::nullopt,
                    AidraLocalization::text("Le service a rendu une réponse inattendue ({0}). Réessayez ; si cela se reproduit, prévenez l’exploitant du service.",
                       {AidraLocalization::text(detail, {}, language)}, language));
}

// The endpoint's display name is inserted as it is, without translation.
APIError APIError::unreachable(const std::string& displayName, AidraLanguage language) {
    return APIError(Kind::unreachable, 0, std::nullopt,
                    AidraLocalization::text("Le service Ostrel Aidra est injoignable ({0}). Vérifiez votre connexion, puis réessayez.",
                                            {displayName}, language));
}

}  // namespace aidra
