/*
 * Tests how SessionPresentation turns a session's phase, kind and forced flag into a badge label
 * and colour, and how it formats bit rates and the one-line statistics summary in each language.
 * The phase badge test is table-driven and checks French, then adds one German case and one
 * English case to show that the text follows the language. Number formats take their expected
 * decimal separator from ICU for each language's locale, so the expectations follow the locale
 * data rather than a fixed character.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <unicode/dcfmtsym.h>

#include "console/session/SessionPresentation.hpp"

namespace aidra {
namespace {

using SessionPresentation::PhaseColour;
using Severity = ViewerEnding::Severity;

// Builds an ended phase in which only the severity varies. The message is fixed because, in the
// table below, only the severity changes the badge colour.
SessionPhase endedWith(Severity severity) {
    ViewerEnding ending;
    ending.severity = severity;
    ending.message = "fin";
    return SessionPhase::ended(ending);
}

// The table shows these rules: idle and requesting share one label. While awaiting consent, only
// the code kind asks for the fingerprint. Live uses the forced flag passed in, not the kind's own
// flag. Ended is red only for alarm and secondary for every other severity.
TEST(SessionPresentation, PhaseLabelTable) {
    const auto enrolled = SessionKind::enrolled("4f0c3c1e-8d2b-4d7e-9d3a-0b1c2d3e4f50", false);
    const auto forcedKind = SessionKind::enrolled("4f0c3c1e-8d2b-4d7e-9d3a-0b1c2d3e4f50", true);
    struct Case {
        SessionPhase phase;
        SessionKind kind;
        bool forced;
        std::string label;
        PhaseColour colour;
    };
    const Case cases[] = {
        {SessionPhase::idle(), enrolled, false, "Demande…", PhaseColour::secondary},
        {SessionPhase::requesting(), SessionKind::code(), false, "Demande…", PhaseColour::secondary},
        {SessionPhase::connecting(), SessionKind::ceremony(), false, "Connexion…", PhaseColour::secondary},
        {SessionPhase::awaitingConsent(), SessionKind::code(), false, "En attente de l’empreinte", PhaseColour::orange},
        {SessionPhase::awaitingConsent(), enrolled, false, "En attente du client", PhaseColour::orange},
        {SessionPhase::awaitingConsent(), forcedKind, true, "En attente du client", PhaseColour::orange},
        {SessionPhase::awaitingConsent(), SessionKind::ceremony(), false, "En attente du client", PhaseColour::orange},
        {SessionPhase::live(), forcedKind, true, "Séance FORCÉE active", PhaseColour::green},
        // The published flag decides, not the kind's.
        {SessionPhase::live(), enrolled, true, "Séance FORCÉE active", PhaseColour::green},
        {SessionPhase::live(), forcedKind, false, "Séance active", PhaseColour::green},
        {SessionPhase::live(), SessionKind::code(), false, "Séance active", PhaseColour::green},
        {endedWith(Severity::alarm), forcedKind, true, "Terminée", PhaseColour::red},
        {endedWith(Severity::warning), enrolled, false, "Terminée", PhaseColour::secondary},
        {endedWith(Severity::info), enrolled, false, "Terminée", PhaseColour::secondary},
        {endedWith(Severity::success), SessionKind::ceremony(), false, "Terminée", PhaseColour::secondary},
    };
    // The phase name is streamed into each failure message, so a failing row can be found in the
    // table.
    for (const auto& c : cases) {
        const auto badge = SessionPresentation::phaseLabel(c.phase, c.kind, c.forced, AidraLanguage::fr);
        EXPECT_EQ(badge.label, c.label) << c.phase.name();
        EXPECT_EQ(badge.colour, c.colour) << c.phase.name() << " " << c.label;
    }
    // The table covers French only. These two checks show that the same inputs give German and
    // English texts.
    EXPECT_EQ(SessionPresentation::phaseLabel(SessionPhase::live(), enrolled, true, AidraLanguage::de).label,
              "ERZWUNGENE Sitzung aktiv");
    EXPECT_EQ(SessionPresentation::phaseLabel(SessionPhase::awaitingConsent(), SessionKind::code(), false,
                                              AidraLanguage::en).label,
              "Waiting for the fingerprint");
}

// The language's decimal separator as ICU has it for the language's region.
std::string decimalSeparator(AidraLanguage language) {
    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
    // that return void.
    UErrorCode status = U_ZERO_ERROR;
    icu::DecimalFormatSymbols symbols(language.locale(), status);
    EXPECT_TRUE(U_SUCCESS(status));
    std::string out;
    // toUTF8String appends to out, which starts empty, so out ends up holding just the separator.
    symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol).toUTF8String(out);
    return out;
}

// Below 1,000,000 the rate is cut to whole kb/s rather than rounded: 999 gives 0, and 999,999
// gives 999, not 1000. From 1,000,000 it shows one decimal in Mb/s: 12,345,678 gives 12.3, and
// 1,250,000,000 gives 1250.0 with no grouping separator.
TEST(SessionPresentation, BitRateSwitchesToMegabitsAtOneMillion) {
    for (auto language : AidraLanguage::allCases()) {
        const std::string sep = decimalSeparator(language);
        // Stops this test if ICU gives no separator, since every Mb/s expectation below is built
        // from it.
        ASSERT_FALSE(sep.empty());
        const std::pair<std::int64_t, std::string> cases[] = {
            {0, "0 kb/s"},
            {999, "0 kb/s"},
            {850'000, "850 kb/s"},
            {999'999, "999 kb/s"},
            {1'000'000, "1" + sep + "0 Mb/s"},
            {2'500'000, "2" + sep + "5 Mb/s"},
            {12'345'678, "12" + sep + "3 Mb/s"},
            {1'250'000'000, "1250" + sep + "0 Mb/s"},  // no grouping
        };
        for (const auto& [bits, text] : cases)
            EXPECT_EQ(SessionPresentation::bitRateText(bits, language), text) << language.rawValue() << " " << bits;
    }
    // What ICU says today for the three regions: a comma in French, a point in Swiss German
    // and British English.
    EXPECT_EQ(decimalSeparator(AidraLanguage::fr), ",");
    EXPECT_EQ(decimalSeparator(AidraLanguage::de), ".");
    EXPECT_EQ(decimalSeparator(AidraLanguage::en), ".");
}

TEST(SessionPresentation, StatisticsLinePerLanguage) {
    // The field order follows the output: bit rate, frames per second, latency in ms, losses.
    // French puts a space before the colon, while German and English do not.
    const ViewerStats live{850'000, 30, 42, 0};
    EXPECT_EQ(SessionPresentation::statsLine(live, AidraLanguage::fr), "850 kb/s · 30 i/s · 42 ms · pertes : 0");
    EXPECT_EQ(SessionPresentation::statsLine(live, AidraLanguage::de), "850 kb/s · 30 Bilder/s · 42 ms · Verluste: 0");
    EXPECT_EQ(SessionPresentation::statsLine(live, AidraLanguage::en), "850 kb/s · 30 frames/s · 42 ms · lost: 0");

    // With no latency value, an em dash takes the place of the ms field, and the other fields keep
    // their positions.
    const ViewerStats fresh{2'500'000, 60, std::nullopt, 3};
    EXPECT_EQ(SessionPresentation::statsLine(fresh, AidraLanguage::fr),
              "2" + decimalSeparator(AidraLanguage::fr) + "5 Mb/s · 60 i/s · — · pertes : 3");
    EXPECT_EQ(SessionPresentation::statsLine(fresh, AidraLanguage::en),
              "2" + decimalSeparator(AidraLanguage::en) + "5 Mb/s · 60 frames/s · — · lost: 3");
    // A latency of zero is still printed as "0 ms"; only a missing value becomes the dash.
    EXPECT_EQ(SessionPresentation::statsLine({0, 0, 0, 0}, AidraLanguage::fr), "0 kb/s · 0 i/s · 0 ms · pertes : 0");
}

}  // namespace
}  // namespace aidra
