/*
 * Checks the built-in translation table as data. It covers the table's size and order and the
 * shape of its keys. It checks that German and English keep each key's placeholders and edge
 * blanks, and that each language follows its writing rules. It also checks rows given in full in a
 * data file, and that the public translate() returns each row's text. The helpers work on UTF-8
 * bytes. withProductionService puts the build's service address where the data file holds a
 * marker, so expected texts follow the build setting.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "aidra/BuildConfig.hpp"
#include "core/l10n/AidraLocalization.hpp"
#include "core/l10n/TranslationTable.hpp"

namespace aidra::l10n {
namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx). So "é" counts as 1 even
// though it takes 2 bytes.
std::size_t codePoints(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::vector<std::string> placeholders(std::string_view text) {
    // The pattern matches ASCII digits only, as in the placeholder rule. The view is copied into a
    // std::string because sregex_iterator takes std::string iterators.
    static const std::regex placeholder(R"(\{[0-9]+\})");
    std::vector<std::string> found;
    const std::string copy(text);
    for (auto it = std::sregex_iterator(copy.begin(), copy.end(), placeholder); it != std::sregex_iterator(); ++it)
        found.push_back(it->str());
    return found;
}

std::string withProductionService(std::string text) {
    static const std::string marker = "@AIDRA_PRODUCTION_SERVICE@";
    // Replaces only the first marker. A text without one is returned unchanged.
    if (auto at = text.find(marker); at != std::string::npos) text.replace(at, marker.size(), build::kProductionService);
    return text;
}

TEST(TranslationTable, HasEveryEntryOnceInCodePointOrder) {
    const auto rows = TranslationTable::rows();
    ASSERT_EQ(rows.size(), 849u);
    // Strictly increasing keys prove there are no duplicates. string_view compares bytes as
    // unsigned values, and for UTF-8, byte order is code point order.
    for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_LT(rows[i - 1].key, rows[i].key) << rows[i].key;
    for (const auto& row : rows) {
        EXPECT_FALSE(row.german.empty()) << row.key;
        EXPECT_FALSE(row.english.empty()) << row.key;
        for (auto text : {row.key, row.german, row.english})
            EXPECT_TRUE(std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
                << "control character in " << text;
        // Compares addresses: find must return the very row held in rows(), not an equal copy.
        EXPECT_EQ(TranslationTable::find(row.key), &row);  // the hash map holds every row
    }
}

TEST(TranslationTable, KeysMatchTheirDocumentedShape) {
    std::size_t withPlaceholders = 0, typographic = 0, straight = 0, both = 0, ellipsis = 0, longest = 0, longestBytes = 0;
    std::string highest;
    for (const auto& row : TranslationTable::rows()) {
        const auto found = placeholders(row.key);
        if (!found.empty()) ++withPlaceholders;
        // highest starts empty, so the first placeholder found replaces it. The comparison is on
        // the text, not on the number.
        for (const auto& p : found) highest = std::max(highest, p);
        const bool curly = contains(row.key, "’"), plain = contains(row.key, "'");
        typographic += curly;
        straight += plain;
        both += curly && plain;
        ellipsis += contains(row.key, "…");
        longest = std::max(longest, codePoints(row.key));
        longestBytes = std::max(longestBytes, row.key.size());
    }
    EXPECT_EQ(withPlaceholders, 177u);
    EXPECT_EQ(highest, "{3}");
    EXPECT_EQ(typographic, 194u);
    EXPECT_EQ(straight, 102u);
    EXPECT_EQ(both, 1u);
    EXPECT_EQ(ellipsis, 38u);
    EXPECT_EQ(longest, 367u);
    EXPECT_EQ(longestBytes, 381u);
}

TEST(TranslationTable, TranslationsKeepPlaceholdersAndFragmentBlanks) {
    std::size_t leading = 0, trailing = 0;
    for (const auto& row : TranslationTable::rows()) {
        const auto expected = placeholders(row.key);
        EXPECT_EQ(placeholders(row.german), expected) << row.key;
        EXPECT_EQ(placeholders(row.english), expected) << row.key;
        // Keys with a blank at an edge are fragments. Each translation must have a blank at
        // exactly the same edges.
        const bool starts = row.key.front() == ' ', ends = row.key.back() == ' ';
        leading += starts;
        trailing += ends;
        for (auto text : {row.german, row.english}) {
            EXPECT_EQ(text.front() == ' ', starts) << text;
            EXPECT_EQ(text.back() == ' ', ends) << text;
        }
    }
    EXPECT_EQ(leading, 3u);
    EXPECT_EQ(trailing, 5u);
}

TEST(TranslationTable, WritingConventions) {
    // Matches a blank before a colon, semicolon or question mark, which German text here must not
    // have.
    static const std::regex blankBeforePunctuation(" [:;?]");
    for (const auto& row : TranslationTable::rows()) {
        const std::string german(row.german), english(row.english);
        for (auto text : {row.key, row.german, row.english}) {
            EXPECT_FALSE(contains(text, "...")) << "three full stops: " << text;
            EXPECT_FALSE(contains(text, "\u00A0") || contains(text, "\u202F")) << "no-break space: " << text;
            // A translation holds an ellipsis exactly when its key does.
            EXPECT_EQ(contains(text, "…"), contains(row.key, "…")) << text;
        }
        // German: Swiss spelling, «guillemets» without inner blanks, nothing before ":".
        EXPECT_FALSE(contains(german, "ß")) << german;
        EXPECT_FALSE(std::regex_search(german, blankBeforePunctuation)) << german;
        EXPECT_FALSE(contains(german, "« ") || contains(german, " »")) << german;
        EXPECT_EQ(contains(german, "«"), contains(row.key, "«")) << german;
        // English: curly double quotes for guillemets, straight apostrophe.
        EXPECT_FALSE(contains(english, "«") || contains(english, "»") || contains(english, "’")) << english;
        // An English opening curly quote must appear exactly when the key holds a guillemet.
        EXPECT_EQ(contains(english, "“"), contains(row.key, "«")) << english;
        // The product is "Ostrel Aidra"; German may join it to a noun with hyphens.
        if (contains(row.key, "Ostrel Aidra")) {
            EXPECT_TRUE(contains(english, "Ostrel Aidra")) << english;
            EXPECT_TRUE(contains(german, "Ostrel Aidra") || contains(german, "Ostrel-Aidra-")) << german;
        }
    }
}

// The rows given in full, all three texts byte for byte (tests/l10n/data/GivenTranslations.tsv).
TEST(TranslationTable, GivenRowsAreExact) {
    // Each line holds the key, the German text and the English text, separated by tabs. The
    // ASSERTs stop at the first line that is malformed or names no row.
    std::ifstream in(AIDRA_TEST_DATA_DIR "/GivenTranslations.tsv", std::ios::binary);
    ASSERT_TRUE(in);
    std::size_t checked = 0;
    for (std::string line; std::getline(in, line);) {
        const auto first = line.find('\t'), second = line.find('\t', first + 1);
        ASSERT_NE(second, std::string::npos) << line;
        // The marker is replaced in all three fields, so rows that contain the service address
        // match whatever address the build sets.
        const auto key = withProductionService(line.substr(0, first));
        const auto* row = TranslationTable::find(key);
        ASSERT_NE(row, nullptr) << key;
        EXPECT_EQ(row->german, withProductionService(line.substr(first + 1, second - first - 1))) << key;
        EXPECT_EQ(row->english, withProductionService(line.substr(second + 1))) << key;
        ++checked;
    }
    EXPECT_EQ(checked, 148u);
}

TEST(TranslationTable, TextsThatStayTheSame) {
    for (const char* key : {"Agent", "POST /api/enrolment/complete → 409", "POST /api/enrolment/complete → 429",
                            "POST /api/enrolment/complete → 503"}) {
        const auto* row = TranslationTable::find(key);
        ASSERT_NE(row, nullptr) << key;
        EXPECT_EQ(row->german, key);
        EXPECT_EQ(row->english, key);
    }
    // These keys keep the French key as their English text but have their own German text.
    for (const char* key : {"Actions", "Client", "Destination", "Messages…", "Permanent", "Production", "Service", "signal {0}"}) {
        const auto* row = TranslationTable::find(key);
        ASSERT_NE(row, nullptr) << key;
        EXPECT_EQ(row->english, key);
        EXPECT_NE(row->german, key);
    }
}

TEST(TranslationTable, ExampleAddressFollowsTheBuildSetting) {
    const std::string address = build::kProductionService;
    // The key is built at run time from the build setting. So the table must hold the same address
    // in its key and in both translations.
    const std::string key = "Cette adresse n’est pas lisible. Exemple : " + address;
    EXPECT_EQ(AidraLocalization::translate(key, {}, AidraLanguage::de), "Diese Adresse ist unlesbar. Beispiel: " + address);
    EXPECT_EQ(AidraLocalization::translate(key, {}, AidraLanguage::en), "This address is unreadable. Example: " + address);
}

// Every entry without placeholders comes back as its translation through the public lookup.
TEST(TranslationTable, LookupReturnsEachTranslation) {
    for (const auto& row : TranslationTable::rows()) {
        // Rows with any brace are skipped, because the placeholder rule could rewrite their text
        // even without arguments, as it does with doubled braces.
        if (!placeholders(row.key).empty() || row.key.find('{') != std::string_view::npos) continue;
        EXPECT_EQ(AidraLocalization::translate(row.key, {}, AidraLanguage::fr), row.key);
        EXPECT_EQ(AidraLocalization::translate(row.key, {}, AidraLanguage::de), row.german);
        EXPECT_EQ(AidraLocalization::translate(row.key, {}, AidraLanguage::en), row.english);
    }
}

}  // namespace
}  // namespace aidra::l10n
