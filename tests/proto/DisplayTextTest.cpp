/*
 * Tests sanitizeDisplayText against tables of inputs and limits. The first table, all at limit 64,
 * fixes which scalars are dropped: controls, bidirectional marks, format characters, box drawing
 * and the middle dot. It also shows that spaces and line or paragraph separators are trimmed only
 * at the ends. The second table fixes how the limit works: it counts kept scalars rather than
 * bytes, is clamped into 0 to 2048, and cuts before trimming.
 */
#include <gtest/gtest.h>

#include "core/proto/DisplayText.hpp"

namespace aidra {
namespace {

// Concatenates n copies of s; n of zero or less gives an empty string.
std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST(SanitizeDisplayText, RemovesControlBidiBoxFormatAndMiddleDot) {
    const std::string person = "\xF0\x9F\x91\xA8";  // U+1F468
    const std::string zwj = "\u200D";
    struct Case {
        const char* what;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"placeholder unchanged", "(nom non communiqué)", "(nom non communiqué)"},
        {"right-to-left override", "Ali\u202Ece", "Alice"},
        {"embeddings and isolates", "\u202Aa\u202Bb\u202Cc\u202Dd\u2066e\u2067f\u2068g\u2069", "abcdefg"},
        {"tab, line feed, form feed, NEL", "\t\n\f\u0085", ""},
        {"C0 and C1 and DEL", "a\x01" "b\x1F" "c\x7F" "d\u0080e\u009F", "abcde"},
        {"family emoji loses its joiners", person + zwj + person + zwj + person + zwj + person,
         person + person + person + person},
        {"variation selector kept", "\u2764\uFE0F", "\u2764\uFE0F"},
        {"line separator inside kept", "un\u2028deux", "un\u2028deux"},
        {"line and paragraph separators at the ends trimmed", "\u2028un deux\u2029", "un deux"},
        {"box drawing frame", "\u250C\u2500\u2510Nom\u2514\u2500\u2518\u259F", "Nom"},
        {"soft hyphen inside a word", "Sup\u00ADport", "Support"},
        {"zero width and marks", "a\u200Bb\u200Ec\u200Fd\u2060e\u2064f\uFEFFg", "abcdefg"},
        {"tag characters (Cf)", "x\xF3\xA0\x80\x81y\xF3\xA0\x81\xBFz", "xyz"},
        {"middle dot between words", "Jean \u00B7 Dupont", "Jean  Dupont"},
        {"trimming of every Z space", "\u00A0\u2000\u3000\u1680 Nom \u202F\u205F\u200A", "Nom"},
        {"interior whitespace kept", "a  \u00A0 b", "a  \u00A0 b"},
        {"invalid UTF-8 reads as replacement", "a\xFF" "b", "a\uFFFD" "b"},
        {"empty", "", ""},
    };
    // Every input here keeps far fewer than 64 scalars, so only removal and trimming decide the
    // output.
    for (const auto& c : cases) EXPECT_EQ(sanitizeDisplayText(c.in, 64), c.out) << c.what;
}

TEST(SanitizeDisplayText, CountsKeptScalarsAndCutsBeforeTrimming) {
    const std::string letters70 = repeat("é", 70);
    struct Case {
        const char* what;
        std::string in;
        std::int64_t limit;
        std::string out;
    };
    // Cutting happens before trimming, so 64 leading spaces use up the whole limit and trimming
    // then leaves nothing. By contrast, 100 removed control characters cost nothing, and all ten
    // letters fit.
    const Case cases[] = {
        {"70 letters at 64", letters70, 64, repeat("é", 64)},
        {"limit 0", letters70, 0, ""},
        {"negative limit", letters70, -5, ""},
        {"limit capped at 2048", repeat("a", 3000), 10000, repeat("a", 2048)},
        {"exactly at the limit", repeat("a", 64), 64, repeat("a", 64)},
        {"leading spaces use the whole limit", repeat(" ", 64) + "Nom", 64, ""},
        {"trailing spaces trimmed", "Nom" + repeat(" ", 100), 64, "Nom"},
        {"removed scalars do not count", repeat("\x01", 100) + "abcdefghij", 64, "abcdefghij"},
        {"a scalar is not a byte", repeat("\xF0\x9F\x98\x80", 5), 3, repeat("\xF0\x9F\x98\x80", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(sanitizeDisplayText(c.in, c.limit), c.out) << c.what;
}

}  // namespace
}  // namespace aidra
