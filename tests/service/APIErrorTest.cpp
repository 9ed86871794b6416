/*
 * Checks how APIError::forResponse turns an HTTP status, an optional JSON error body and a claim
 * flag into a kind, a cleaned service code and a localized message, in every language
 * AidraLanguage lists. The expected French strings are the source texts. Each expected message is
 * built by translating them with the status as {0}, so one table serves all languages. Further
 * tests cover unreadable bodies, code cleaning, client-made errors and equality.
 */
#include "console/service/APIError.hpp"

#include "core/l10n/AidraLocalization.hpp"

#include <gtest/gtest.h>

using aidra::AidraLanguage;
using aidra::AidraLocalization;
using aidra::APIError;
using K = APIError::Kind;

namespace {

// Default texts shared by rows whose code selects nothing particular for their status.
const char* kHostOffline =
    "Ce poste est hors ligne : il peut être en veille, sans réseau ou Ostrel Aidra fermé. Demandez au client de le réveiller, de vérifier sa connexion et d’ouvrir Ostrel Aidra, puis actualisez.";
const char* kUnknownCode = "Code inconnu, expiré ou déjà utilisé. Demandez un nouveau code au client.";
const char* kForbidden = "Cette action n’est pas autorisée pour votre compte.";
const char* kConflict = "Une séance est déjà en cours sur ce poste.";
const char* kUnavailable = "Le service Ostrel Aidra ne peut pas répondre en ce moment. Réessayez dans une minute.";
const char* kBadRequest = "Le service a refusé la demande : elle est incomplète ou mal formée.";
const char* kUnexpected = "Le service a refusé la demande (HTTP {0}).";

// Builds {"error":"<code>"} without escaping, or an empty body when there is no code.
std::string body(const std::optional<std::string>& code) { return code ? R"({"error":")" + *code + R"("})" : ""; }

}  // namespace

// Status x service code x claim flag, in the three languages.
TEST(APIError, ResponseTable) {
    // claim takes part in choosing the text, and for 404 it alone decides between the host-offline
    // and unknown-code defaults.
    struct Row {
        int status;
        std::optional<std::string> code;
        bool claim;
        K kind;
        std::string french;  // source text; {0} is the status
    };
    // Codes match exactly and case-sensitively, so "Reason_Required" and "Force_Not_Allowed" fall
    // back to defaults, yet every code is still returned by code(). reason_required only selects
    // its text without claim. 401 and 429 ignore the code. relay_draining under 500 is just
    // unexpected. Statuses without an entry, such as 100, 302, 402, 410, 502 and 504, all give
    // unexpected.
    const std::vector<Row> rows = {
        {400, "reason_required", false, K::badRequest,
         "Le motif est obligatoire : il part au journal d’audit et c’est lui qu’on relira le jour d’un litige. Une suite d’espaces n’est pas un motif."},
        {400, std::nullopt, false, K::badRequest, kBadRequest},
        {400, "Reason_Required", true, K::badRequest, kBadRequest},
        {401, std::nullopt, false, K::unauthenticated, "Votre session a expiré. Reconnectez-vous."},
        {401, "force_not_allowed", true, K::unauthenticated, "Votre session a expiré. Reconnectez-vous."},
        {403, "strong_auth_required", false, K::forbidden,
         "Votre entreprise exige une connexion forte. Reconnectez cette console par le navigateur avec votre MFA ou votre clé d’accès."},
        {403, "mfa_setup_required", false, K::forbidden,
         "Votre entreprise exige le MFA. Activez-le depuis Mon profil sur le site pour accéder au parc."},
        {403, "force_not_allowed", false, K::forbidden,
         "Ce poste refuse l’accès forcé. Le réglage a été choisi à l’enrôlement et ne peut être changé que depuis le poste lui-même, jamais depuis une console."},
        {403, "Force_Not_Allowed", false, K::forbidden, kForbidden},
        {403, std::nullopt, true, K::forbidden, kForbidden},
        {404, "unknown_workspace", false, K::notFound, "Espace client ou attribution introuvable."},
        {404, "unknown_workspace", true, K::notFound, "Espace client ou attribution introuvable."},
        {404, std::nullopt, false, K::notFound, kHostOffline},
        {404, std::nullopt, true, K::notFound, kUnknownCode},
        {404, "unknown_host", false, K::notFound, kHostOffline},
        {404, "unknown_code", true, K::notFound, kUnknownCode},
        {409, "primary_responsibility", false, K::conflict,
         "Transférez la responsabilité de l’entreprise depuis les réglages web avant de retirer ce rôle ou de suspendre le titulaire."},
        {409, "workspace_conflict", false, K::conflict,
         "Ce nom existe déjà, cet espace contient encore des postes ou l’échéance dépasse les limites permises."},
        {409, std::nullopt, false, K::conflict, kConflict},
        {429, "anything", true, K::rateLimited, "Trop de tentatives coup sur coup. Patientez une minute avant de réessayer."},
        {503, "relay_draining", false, K::unavailable, "Une maintenance est préparée. Réessayez après le redémarrage."},
        {503, "intervention_capacity", false, K::unavailable,
         "La capacité d’intervention est atteinte. Terminez une séance ou réessayez plus tard. Le poste reste en ligne et le code reste valable jusqu’à son échéance."},
        {503, std::nullopt, false, K::unavailable, kUnavailable},
        {500, "relay_draining", false, K::unexpected, kUnexpected},
        {302, std::nullopt, false, K::unexpected, kUnexpected},
        {100, std::nullopt, false, K::unexpected, kUnexpected},
        {402, std::nullopt, true, K::unexpected, kUnexpected},
        {410, std::nullopt, false, K::unexpected, kUnexpected},
        {502, std::nullopt, false, K::unexpected, kUnexpected},
        {504, std::nullopt, false, K::unexpected, kUnexpected},
    };
    for (auto language : AidraLanguage::allCases()) {
        for (const auto& row : rows) {
            SCOPED_TRACE(::testing::Message() << language.rawValue() << " " << row.status << " " << row.code.value_or("-")
                                            << " claim " << row.claim);
            const APIError e = APIError::forResponse(row.status, body(row.code), row.claim, language);
            EXPECT_EQ(e.kind(), row.kind);
            EXPECT_EQ(e.status(), row.status);
            EXPECT_EQ(e.code(), row.code);
            // description must equal message, so either can be shown to the user.
            EXPECT_EQ(e.message(), AidraLocalization::translate(row.french, {std::to_string(row.status)}, language));
            EXPECT_EQ(e.description(), e.message());
        }
    }
}

TEST(APIError, UnreadableErrorBodiesOnlyLoseTheCode) {
    // Any body that is not an object with a string "error" leaves code empty. The kind and message
    // still come from the status alone.
    for (const std::string b : {"", "not json", "[]", R"({"error":3})", R"({"error":null})", R"({"other":"x"})"}) {
        const APIError e = APIError::forResponse(503, b, false);
        EXPECT_EQ(e.kind(), K::unavailable) << b;
        EXPECT_EQ(e.code(), std::nullopt) << b;
        EXPECT_EQ(e.message(), aidra::tr("Le service Ostrel Aidra ne peut pas répondre en ce moment. Réessayez dans une minute."));
    }
}

// A service code may reach a log: it is kept only in its cleaned form, and an
// escape sequence in it selects nothing.
TEST(APIError, ServiceCodesAreCleaned) {
    // The stored code is cleaned to exactly "force_not_allowed", yet the message is the generic
    // forbidden text. The specific text is therefore chosen from the raw code, before cleaning.
    const APIError e = APIError::forResponse(403, R"({"error":"\u001b[31mforce_not_allowed\u202e"})", false);
    EXPECT_EQ(e.code(), "force_not_allowed");
    EXPECT_EQ(e.message(), aidra::tr("Cette action n’est pas autorisée pour votre compte."));
    // A 300-character code is cut to codeLimit characters.
    const APIError longCode = APIError::forResponse(400, R"({"error":")" + std::string(300, 'x') + R"("})", false);
    EXPECT_EQ(longCode.code(), std::string(APIError::codeLimit, 'x'));
}

TEST(APIError, ClientMadeErrorsAndEquality) {
    for (auto language : AidraLanguage::allCases()) {
        // A client-made malformed error has status 0, and its detail is translated in turn before
        // filling {0}.
        const APIError malformed = APIError::malformed("compte illisible", language);
        EXPECT_EQ(malformed.kind(), K::malformedResponse);
        EXPECT_EQ(malformed.status(), 0);
        EXPECT_EQ(malformed.message(),
                  AidraLocalization::text("Le service a rendu une réponse inattendue ({0}). Réessayez ; si cela se reproduit, prévenez l’exploitant du service.",
                                          {AidraLocalization::text("compte illisible", {}, language)}, language));
        // The unreachable label appears in parentheses in the message.
        const APIError unreachable = APIError::unreachable("UAT", language);
        EXPECT_EQ(unreachable.kind(), K::unreachable);
        EXPECT_NE(unreachable.message().find("(UAT)"), std::string::npos);
    }
    // Shows {0} replaced by the status in the English text.
    EXPECT_EQ(APIError::forResponse(500, "", false, AidraLanguage::en).message(), "The service rejected the request (HTTP 500).");
    // Errors that share a kind and message still differ when the code or the status differs.
    EXPECT_EQ(APIError(K::notFound, 0, "x", "m"), APIError(K::notFound, 0, "x", "m"));
    EXPECT_NE(APIError(K::notFound, 0, "x", "m"), APIError(K::notFound, 0, std::nullopt, "m"));
    EXPECT_NE(APIError(K::notFound, 0, "x", "m"), APIError(K::notFound, 404, "x", "m"));
    // hostOfflineMessage returns a reference to the same object on every call.
    EXPECT_EQ(&APIError::hostOfflineMessage(), &APIError::hostOfflineMessage());
}
