/*
 * Checks the exact French lines of two notices: one for a remote session that started without
 * consent, and one for an access that was refused. The started notice always has four lines, the
 * third being either the quoted reason or the sentence saying none was given. The refusal notice
 * picks its cause by enrolment and adds a reason line only when a non-empty reason is given. An
 * empty reason counts as none, while a reason made only of spaces is kept.
 */
#include <gtest/gtest.h>

#include "core/host/ForcedSessionText.hpp"

namespace aidra {
namespace {

using Lines = std::vector<std::string>;

// The strings are compared exactly, so any change to the wording or accents of the notices must be
// mirrored here.
const std::string kStartedTitle = "Séance démarrée SANS votre accord";
const std::string kStartedBody = "Camille voit votre écran en ce moment. La séance n'a pas attendu votre réponse.";
const std::string kMissingReason = "Aucun motif ne nous a été communiqué, alors qu'il est obligatoire.";
const std::string kStopHint =
    "Vous pouvez y mettre fin immédiatement : le bouton rouge, en bas de cette fenêtre, arrête tout.";

const std::string kRefusedTitle = "Tentative d'accès SANS votre accord — REFUSÉE";
const std::string kRefusedBody = "Camille a demandé à prendre la main sur ce Mac sans vous le demander.";
const std::string kCauseEnrolled = "Vous n'avez pas autorisé cela sur ce poste : la connexion a été coupée.";
const std::string kCauseNotEnrolled =
    "Ce poste n'est rattaché à aucune entreprise — personne n'a ce droit ici. La connexion a été coupée.";
const std::string kAdvice =
    "Rien n'a été partagé. Si vous n'attendiez aucun dépannage, signalez-le : ce n'est pas un incident ordinaire.";

TEST(ForcedSessionText, FourLinesWithTheReasonOrItsAbsence) {
    struct Case {
        std::optional<std::string> reason;
        std::string third;
    };
    // For "   " the expected text holds five spaces between the quotation marks: the reason's
    // three plus the single space on each side.
    const std::vector<Case> cases{
        {"Serveur de paie en panne", "Motif indiqué par cette personne : « Serveur de paie en panne »"},
        {std::nullopt, kMissingReason},
        {"", kMissingReason},
        // Spaces are a reason, shown unchanged between the quotation marks.
        {"   ", "Motif indiqué par cette personne : «     »"},
    };
    for (const auto& c : cases) {
        // The view points into the case, which outlives the call.
        const auto reason = c.reason ? std::optional<std::string_view>(*c.reason) : std::nullopt;
        EXPECT_EQ(ForcedSessionText::lines("Camille", reason), (Lines{kStartedTitle, kStartedBody, c.third, kStopHint}))
            << c.reason.value_or("(none)");
    }
    // Absent and empty both give no reason line, which is why the third line falls back to
    // kMissingReason.
    EXPECT_EQ(ForcedSessionText::reasonLine(std::nullopt), std::nullopt);
    EXPECT_EQ(ForcedSessionText::reasonLine(""), std::nullopt);
    // Inserted unchanged: a brace in the operator's name is not a placeholder.
    EXPECT_EQ(ForcedSessionText::body("{0}"), "{0} voit votre écran en ce moment. La séance n'a pas attendu votre réponse.");
}

TEST(ForcedRefusalText, ReasonLineOnlyWithAReasonAndCauseByEnrolment) {
    struct Case {
        std::optional<std::string> reason;
        bool enrolled;
        Lines expected;
    };
    // The reason line sits between the cause and the advice, so a notice has four lines without a
    // reason and five with one.
    const std::vector<Case> cases{
        {std::nullopt, true, {kRefusedTitle, kRefusedBody, kCauseEnrolled, kAdvice}},
        {"", true, {kRefusedTitle, kRefusedBody, kCauseEnrolled, kAdvice}},
        {"Urgence", true,
         {kRefusedTitle, kRefusedBody, kCauseEnrolled, "Motif invoqué : « Urgence »", kAdvice}},
        {std::nullopt, false, {kRefusedTitle, kRefusedBody, kCauseNotEnrolled, kAdvice}},
        {"Urgence", false,
         {kRefusedTitle, kRefusedBody, kCauseNotEnrolled, "Motif invoqué : « Urgence »", kAdvice}},
        {" ", false, {kRefusedTitle, kRefusedBody, kCauseNotEnrolled, "Motif invoqué : «   »", kAdvice}},
    };
    for (const auto& c : cases) {
        const auto reason = c.reason ? std::optional<std::string_view>(*c.reason) : std::nullopt;
        EXPECT_EQ(ForcedRefusalText::lines("Camille", reason, c.enrolled), c.expected)
            << c.reason.value_or("(none)") << " enrolled " << c.enrolled;
    }
}

}  // namespace
}  // namespace aidra
