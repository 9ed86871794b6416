// What the catalogue, forced-session and session-code sheets accept.
#include "console/hosts/CatalogueInput.hpp"
#include "console/hosts/ForcedReason.hpp"
#include "console/hosts/SessionCode.hpp"
#include "console_hosts/HostFixtures.hpp"

#include <gtest/gtest.h>

using namespace aidra;

namespace {

std::string repeat(std::string_view piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

// Builds count comma-separated tags of length letters each, with the letter cycling from a to z;
// tagsList(3, 2) gives "aa,bb,cc".
std::string tagsList(int count, int length) {
    std::string out;
    for (int i = 0; i < count; ++i) out += (i ? "," : "") + std::string(static_cast<std::size_t>(length), 'a' + i % 26);
    return out;
}

using Tags = std::vector<std::string>;

}  // namespace

TEST(CatalogueInput, TagParsing) {
    const struct {
        const char* typed;
        Tags tags;
    } cases[] = {
        {"", {}},
        {",, a , b,,", {"a", "b"}},
        {"\ta\t,\u00a0b\u2003", {"a", "b"}},  // tabs, no-break and em spaces trimmed
        {"a\n, b", {"a\n", "b"}},             // line breaks are not trimmed
        {"x, x", {"x", "x"}},                 // duplicates kept, in typed order
        {"  ,\t, ", {}},
        {"one tag with spaces", {"one tag with spaces"}},
    };
    // Tags are split on commas. Each piece is trimmed of spaces, Unicode ones included but not
    // line breaks, and empty pieces are dropped.
    for (const auto& c : cases) EXPECT_EQ(CatalogueInput::parseTags(c.typed), c.tags) << c.typed;
}

TEST(CatalogueInput, LengthLimitsAtTheirBoundaries) {
    const struct {
        const char* what;
        std::string group, tags;
        bool accepted;
    } cases[] = {
        {"12 tags", "", tagsList(12, 3), true},
        {"13 tags", "", tagsList(13, 3), false},
        {"13 pieces of which one is empty", "", tagsList(12, 3) + ", ,", true},
        {"a tag of 24", "", std::string(24, 't'), true},
        {"a tag of 25", "", std::string(25, 't'), false},
        {"a tag of 24 characters in 48 scalars", "", repeat("e\u0301", 24), true},
        {"a tag of 24 with spaces around", "", "  " + std::string(24, 't') + "  ", true},
        {"a group of 64", std::string(64, 'g'), "", true},
        {"a group of 65", std::string(65, 'g'), "", false},
        {"a group of 64 and a trailing space", std::string(64, 'g') + " ", "", false},
        {"a group of 64 emoji flags", repeat("🇨🇭", 64), "", true},
    };
    // At most 12 non-empty tags of at most 24 characters, and a group of at most 64. Characters
    // are counted as seen, so an e with a combining accent, or a flag made of two scalars, counts
    // once. A tag's surrounding spaces are not counted, but a trailing space on the group makes 64
    // into 65.
    for (const auto& c : cases) EXPECT_EQ(CatalogueInput::classify(c.group, c.tags).has_value(), c.accepted) << c.what;
    EXPECT_EQ(CatalogueInput::lengthMessage(), "Vérifiez la longueur du groupe et des étiquettes.");
}

TEST(CatalogueInput, WhatIsSentAndWhatTheFieldsStartWith) {
    // Accepted input comes back trimmed: the group and each tag lose their surrounding spaces.
    EXPECT_EQ(CatalogueInput::classify(" \tCompta\t ", " a, b "), (CatalogueInput::Classification{"Compta", {"a", "b"}}));
    EXPECT_EQ(CatalogueInput::classify("", ""), (CatalogueInput::Classification{"", {}}));

    HostSummary h = aidra::testing::host("h", "Mac", true);
    // A host without a group or tags starts with both fields empty; the tags are joined with a
    // comma and a space.
    EXPECT_EQ(CatalogueInput::initial(h), (CatalogueInput::Typed{"", ""}));
    h.groupName = "Compta";
    h.tags = {"A", "B"};
    EXPECT_EQ(CatalogueInput::initial(h), (CatalogueInput::Typed{"Compta", "A, B"}));
}

TEST(ForcedReason, CounterRequiredTextAndCleaning) {
    const auto empty = ForcedReason::check("");
    // With nothing typed there is no text to send and no required warning yet, and the counter is
    // at zero.
    EXPECT_EQ(empty, (ForcedReason::Check{std::nullopt, false, "0 / 200 caractères"}));

    // Blank input, including invisible format characters, sends nothing and shows the required
    // message.
    for (const std::string blank : {"   ", "\n\n", " \u200b\u2066 "}) {
        const auto c = ForcedReason::check(blank);
        EXPECT_FALSE(c.cleaned) << blank;
        EXPECT_TRUE(c.showsRequired) << blank;
    }

    // The counter shows the typed count past the limit, while the text sent is cut to 200.
    const auto longReason = ForcedReason::check(std::string(250, 'r'));
    EXPECT_EQ(longReason.counter, "250 / 200 caractères");
    EXPECT_EQ(longReason.cleaned, std::string(200, 'r'));
    EXPECT_FALSE(longReason.showsRequired);

    // The counter counts what was typed, spaces and all; what is sent is trimmed.
    const auto padded = ForcedReason::check("  panne imprimante  ");
    EXPECT_EQ(padded.counter, "20 / 200 caractères");
    EXPECT_EQ(padded.cleaned, "panne imprimante");

    // The counter and the cut count characters, not bytes: each é takes two bytes in UTF-8.
    const auto accents = ForcedReason::check(repeat("é", 250));
    EXPECT_EQ(accents.counter, "250 / 200 caractères");
    EXPECT_EQ(accents.cleaned, repeat("é", 200));
    // The counter counts characters as they are seen (e and a combining accent are one);
    // the cut keeps scalars of the cleaned, composed text.
    const auto combining = ForcedReason::check(repeat("e\u0301", 3));
    EXPECT_EQ(combining.counter, "3 / 200 caractères");
    EXPECT_EQ(combining.cleaned, repeat("é", 3));

    // Refused characters are dropped from what is sent.
    EXPECT_EQ(ForcedReason::check("mot\u202edrôle").cleaned, "motdrôle");
    EXPECT_EQ(ForcedReason::requiredMessage(),
              "Le motif est obligatoire : il part au journal d’audit et c’est lui qu’on relira le jour d’un litige. Une "
              "suite d’espaces n’est pas un motif.");
    EXPECT_EQ(ForcedReason::warnings().size(), 3u);
    EXPECT_EQ(ForcedReason::confirmLabel(), "Forcer la séance sur ce poste");
}

TEST(SessionCode, WhiteSpaceIgnoredOnlyASCIIDigits) {
    const struct {
        const char* typed;
        std::optional<std::string> code;
    } cases[] = {
        {"12 34 56", "123456"},
        {"123 456", "123456"},
        {"  123456\n", "123456"},
        {"12\u00a034\t56", "123456"},
        {"12345", std::nullopt},
        {"1234567", std::nullopt},
        {"12a456", std::nullopt},
        {"１２３４５６", std::nullopt},  // full-width digits
        {"١٢٣٤٥٦", std::nullopt},        // Arabic-Indic digits
        {"", std::nullopt},
    };
    // A code is accepted only as exactly six ASCII digits once all white space, the no-break space
    // included, is removed; digits of other scripts are refused.
    for (const auto& c : cases) EXPECT_EQ(SessionCode::accepted(c.typed), c.code) << c.typed;
    // normalized only strips white space and does not check the length.
    EXPECT_EQ(SessionCode::normalized(" 1 2\n"), "12");
}
