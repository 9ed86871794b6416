#include "core/text/RelayText.hpp"
#include "core/text/UnicodeText.hpp"
#include "support/TerminalSafety.hpp"

#include <gtest/gtest.h>

#include <random>

using aidra::RelayText::sanitize;
namespace RelayText = aidra::RelayText;
using aidra::testing::unsafeScalarsIn;

namespace {

std::string u8(std::u32string_view s) { return aidra::unicodeText::encode(s); }

}  // namespace

TEST(RelayText, SanitizeExamples) {
    struct Case {
        const char* what;
        std::optional<std::string> input;
        std::size_t limit;
        std::string expected;
    };
    const Case cases[] = {
        {"absent", std::nullopt, 10, ""},
        {"empty", "", 10, ""},
        {"limit 0", "abc", 0, ""},
        {"line feed joins", "a\nb", 10, "ab"},
        {"tab removed", "a\tb", 10, "ab"},
        {"CSI colour", "\x1B[1;31mRed", 10, "Red"},
        {"OSC ended by BEL", "\x1B]0;title\x07x", 10, "x"},
        {"OSC ended by ST", "\x1B]0;title\x1B\\x", 10, "x"},
        {"OSC without end", "ab\x1B]0;title and more", 50, "ab"},
        {"lone ESC at the end", "abc\x1B", 10, "abc"},
        {"ESC ( keeps the parenthesis", "\x1B(B", 10, "(B"},
        {"ESC P keeps its payload", "\x1BPpayload", 20, "payload"},
        {"C1 CSI leaves its parameters", u8(U"\u009B31mX"), 10, "31mX"},
        {"RLO, ZWJ and BOM removed", u8(U"a\u202Eb\u200Dc\uFEFFd"), 10, "abcd"},
        {"emoji sequence falls apart", u8(U"\U0001F468\u200D\U0001F4BB"), 10, u8(U"\U0001F468\U0001F4BB")},
        {"full-width A", u8(U"\uFF21"), 10, "A"},
        {"non-breaking space trimmed", u8(U"\u00A0a\u00A0b\u00A0"), 10, "a b"},
        {"box drawing and blocks removed, U+25A0 kept", u8(U"\u2500a\u257F\u2580b\u259F\u25A0"), 10, u8(U"ab\u25A0")},
        {"middle-dot look-alikes removed",
         u8(U"a\u00B7\u0387\u16EB\u2022\u2027\u2219\u22C5\u2E31\u30FB\uFF65b"), 20, "ab"},
        {"line and paragraph separators", u8(U"a\u2028b\u2029c"), 10, "abc"},
        {"isolates", u8(U"\u2066a\u2067b\u2068c\u2069"), 10, "abc"},
        {"leading spaces count towards the limit", "  abcdef", 4, "ab"},
        {"cut at the limit", "abcdef", 4, "abcd"},
        {"runs of inner spaces kept", "a   b", 10, "a   b"},
        {"ill-formed UTF-8 reads as U+FFFD", "a\xFF" "b", 10, u8(U"a\uFFFDb")},
        {"removal that joins a base and a mark composes", u8(U"e\u200B\u0301"), 10, u8(U"\u00E9")},
    };
    for (const auto& c : cases) {
        const auto input = c.input ? std::optional<std::string_view>(*c.input) : std::nullopt;
        EXPECT_EQ(sanitize(input, c.limit), c.expected) << c.what;
        EXPECT_EQ(RelayText::clean(input, c.limit), c.expected) << c.what;
    }
}

TEST(RelayText, ReasonCodeAndName) {
    EXPECT_EQ(RelayText::reason("   "), std::nullopt);
    EXPECT_EQ(RelayText::reason("\x01\x02\x7F"), std::nullopt);
    EXPECT_EQ(RelayText::reason(u8(U"\u0301\u0302")), std::nullopt);
    EXPECT_EQ(RelayText::reason(u8(U"\u200B\u2066")), std::nullopt);
    EXPECT_EQ(RelayText::reason("?"), "?");
    EXPECT_EQ(RelayText::reason(std::string(250, 'x')), std::string(200, 'x'));

    for (const char* yes : {"012345", "999999"}) EXPECT_TRUE(RelayText::isSixDigitCode(yes)) << yes;
    for (const std::string& no : {std::string("12345"), std::string("1234567"), std::string(" 12345"), std::string("12345a"),
                                 u8(U"\u0660\u0661\u0662\u0663\u0664\u0665"), u8(U"\uFF10\uFF11\uFF12\uFF13\uFF14\uFF15")})
        EXPECT_FALSE(RelayText::isSixDigitCode(no)) << no;

    EXPECT_EQ(RelayText::name("\x01\x02", "Sans nom"), "Sans nom");
    EXPECT_EQ(RelayText::name(std::string(70, 'n'), "x"), std::string(64, 'n'));
    EXPECT_EQ(RelayText::name(std::nullopt, "fallback"), "fallback");
}

// A text shown whole (a chat line) keeps everything but its bidirectional controls, so
// that it reads on screen in the order it was written.
TEST(RelayText, WithoutBidiControlsKeepsTheRestOfTheText) {
    struct Case {
        const char* what;
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"override and pop", u8(U"\u202Eevil.exe\u202C normal"), "evil.exe normal"},
        {"embeddings", u8(U"\u202Aa\u202Bb\u202Dc\u202C"), "abc"},
        {"isolates", u8(U"\u2066a\u2067b\u2068c\u2069"), "abc"},
        {"directional marks", u8(U"12\u200F 34\u200E\u061C"), "12 34"},
        {"line breaks, tabs, outer spaces and length kept", " a\n\tb  " + std::string(600, 'c'),
         " a\n\tb  " + std::string(600, 'c')},
        {"markup and other format characters kept", u8(U"<b>x</b>\u200D\u00AD"), u8(U"<b>x</b>\u200D\u00AD")},
        {"right-to-left letters kept", u8(U"\u05E9\u05DC\u05D5\u05DD 1"), u8(U"\u05E9\u05DC\u05D5\u05DD 1")},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(RelayText::withoutBidiControls(c.input), c.expected) << c.what;
}

// Random texts built from the troublesome families: the output never holds a
// forbidden scalar, respects the limit, has no outer white space and is a fixed point.
TEST(RelayText, PropertiesHoldForRandomHostileTexts) {
    const std::vector<std::u32string> pieces = {
        U"\x1B[", U"\x1B]", U"\x1B\\", U"\x07", U"\x1B", U"31m", U";", U"0",
        U"\u009B", U"\u0085", U"\u007F", U"\t", U"\n", U"\r", U"\x01",
        U"\u202A", U"\u202B", U"\u202C", U"\u202D", U"\u202E", U"\u2066", U"\u2067", U"\u2068", U"\u2069",
        U"\u200B", U"\u200C", U"\u200D", U"\u200E", U"\u200F", U"\u2060", U"\uFEFF", U"\u00AD", U"\U000E0001",
        U"\u2028", U"\u2029", U"\u2500", U"\u2588", U"\u259F",
        U"\u00B7", U"\u0387", U"\u16EB", U"\u2022", U"\u2027", U"\u2219", U"\u22C5", U"\u2E31", U"\u30FB", U"\uFF65",
        U"\uFF21", U"\uFF41", U"\uFF10", U"\u3000", U"\u00A0", U"\u2002", U"\uFB01", U"\u2460", U"\u00BD",
        U"\u0301", U"\u0308", U"\u0327", U"e", U"a", U"o", U"\u0430", U"\u03BF", U"\u1100", U"\u1161", U"\u11A8",
        U" ", U"  ", U"x", U"Poste", U"\U0001F468", U"\u0644\u0627", U"\u05D0",
    };
    std::mt19937 random(20261216);
    for (int round = 0; round < 3000; ++round) {
        std::u32string text;
        const int n = std::uniform_int_distribution<int>(0, 24)(random);
        for (int i = 0; i < n; ++i) text += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
        const std::size_t limit = std::uniform_int_distribution<std::size_t>(0, 30)(random);
        const std::string input = u8(text);
        const std::string out = sanitize(input, limit);
        const std::u32string scalars = aidra::unicodeText::decode(out);
        SCOPED_TRACE(testing::Message() << "round " << round << " limit " << limit);
        EXPECT_LE(scalars.size(), limit);
        for (char32_t c : scalars) EXPECT_FALSE(RelayText::isForbiddenScalar(c)) << std::hex << static_cast<uint32_t>(c);
        if (!scalars.empty()) {
            EXPECT_FALSE(aidra::unicodeText::isWhiteSpace(scalars.front()));
            EXPECT_FALSE(aidra::unicodeText::isWhiteSpace(scalars.back()));
        }
        EXPECT_EQ(sanitize(out, limit), out);
    }
}

// What a terminal may show: escapes, controls, bidirectional controls and separators go;
// everything else stays as it is, tab, middle dots and spaces included.
TEST(RelayText, TerminalTextKeepsALineALine) {
    struct Case {
        const char* what;
        std::u32string input;
        std::u32string line;
        std::vector<std::u32string> lines;
    };
    for (const auto& c : std::vector<Case>{
             {"plain, tab and middle dot kept", U"a\tb \u00B7 c  ", U"a\tb \u00B7 c  ", {U"a\tb \u00B7 c  "}},
             {"carriage return", U"abc\rXYZ", U"abcXYZ", {U"abc", U"XYZ"}},
             {"CR LF counts once", U"a\r\nb\n\rc", U"abc", {U"a", U"b", U"", U"c"}},
             {"vertical tab, form feed, next line", U"a\x0B" U"b\x0C" U"c\u0085d", U"abcd", {U"a", U"b", U"c", U"d"}},
             {"line and paragraph separators", U"a\u2028b\u2029c", U"abc", {U"a", U"b", U"c"}},
             {"CSI and OSC with ESC", U"\x1B[2J\x1B]0;titre\x07ok\x1B]8;;x\x1B\\lien", U"oklien", {U"oklien"}},
             {"C1 forms and DEL", U"\u009B2J\u009D0;t\u009Cx\x7F", U"2J0;tx", {U"2J0;tx"}},
             {"other C0", U"a\x01\x07\x08\x1A" U"b", U"ab", {U"ab"}},
             {"bidirectional controls", U"\u202Eenil\u202C\u2066x\u2069\u200Ey\u200F\u061Cz\u202A\u202B\u202D\u2067\u2068",
              U"enilxyz", {U"enilxyz"}},
             {"format characters that are no bidi control stay", U"\U0001F468\u200D\U0001F469", U"\U0001F468\u200D\U0001F469",
              {U"\U0001F468\u200D\U0001F469"}},
             {"empty", U"", U"", {U""}}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RelayText::terminalText(u8(c.input)), u8(c.line));
        std::vector<std::string> expected;
        for (const auto& l : c.lines) expected.push_back(u8(l));
        EXPECT_EQ(RelayText::terminalLines(u8(c.input)), expected);
    }
    // Ill-formed UTF-8 (a raw 0x9B is CSI to an 8-bit terminal) reads as U+FFFD.
    EXPECT_EQ(RelayText::terminalText("a\x9B" "2Jb\xC2"), "a\uFFFD2Jb\uFFFD");
}

TEST(RelayText, TerminalTextNeverPassesAControlForRandomHostileTexts) {
    const std::vector<std::u32string> pieces = {
        U"\x1B[", U"\x1B]", U"\x1B\\", U"\x1B", U"\x07", U"31m", U";", U"\u009B", U"\u009D", U"\u009C", U"\u0085",
        U"\u007F", U"\t", U"\n", U"\r", U"\x0B", U"\x0C", U"\x01", U"\u202A", U"\u202E", U"\u2066", U"\u2069",
        U"\u200E", U"\u200F", U"\u061C", U"\u2028", U"\u2029", U"\u22C5", U"x", U" ", U"\u00E9",
    };
    std::mt19937 random(20261217);
    for (int round = 0; round < 2000; ++round) {
        std::u32string text;
        const int n = std::uniform_int_distribution<int>(0, 24)(random);
        for (int i = 0; i < n; ++i) text += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
        SCOPED_TRACE(testing::Message() << "round " << round);
        const std::string line = RelayText::terminalText(u8(text));
        EXPECT_EQ(unsafeScalarsIn(line + "\n"), std::vector<std::string>{});
        EXPECT_EQ(line.find('\n'), std::string::npos);
        EXPECT_EQ(RelayText::terminalText(line), line);
        for (const auto& l : RelayText::terminalLines(u8(text))) {
            EXPECT_EQ(unsafeScalarsIn(l), std::vector<std::string>{});
            EXPECT_EQ(l.find('\n'), std::string::npos);
        }
    }
}
