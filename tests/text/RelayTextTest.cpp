/*
 * Tests the RelayText functions that turn untrusted relay text into what the client shows.
 * sanitize and clean handle bounded single-line fields, and reason, name and isSixDigitCode are
 * checked alongside them. withoutBidiControls covers chat text shown whole, terminalText and
 * terminalLines cover terminal output, and nameBesideWords covers names printed beside the four
 * words. Each group pairs a table of worked cases with a seeded random test that joins hostile
 * pieces. The random tests check the scalar limit, the absence of forbidden or look-alike scalars,
 * no outer white space, and that a second pass changes nothing.
 */
#include "core/text/RelayText.hpp"
#include "core/text/UnicodeText.hpp"
#include "support/SeparatorLookAlikes.hpp"
#include "support/TerminalSafety.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <unordered_set>

using aidra::RelayText::sanitize;
namespace RelayText = aidra::RelayText;
using aidra::testing::unsafeScalarsIn;

namespace {

// Encodes UTF-32 literals as UTF-8 so each case can name its scalars by code point instead of
// spelling raw bytes.
std::string u8(std::u32string_view s) { return aidra::unicodeText::encode(s); }

}  // namespace

TEST(RelayText, SanitizeExamples) {
    struct Case {
        const char* what;
        std::optional<std::string> input;
        std::size_t limit;
        std::string expected;
    };
    // The limit counts decoded scalars and is applied before trimming: "  abcdef" with limit 4 is
    // cut to "  ab", then trimmed to "ab". An OSC with no terminator swallows the rest of the
    // input, so only the text before it survives. Removal happens before composition, which is why
    // e, a zero-width space and a combining acute become one é.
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
        // Turns the stored optional string into an optional view, so the absent case reaches both
        // functions as nullopt rather than as an empty string.
        const auto input = c.input ? std::optional<std::string_view>(*c.input) : std::nullopt;
        EXPECT_EQ(sanitize(input, c.limit), c.expected) << c.what;
        // sanitize and clean must agree on every case, including the absent input and a zero
        // limit, both of which give an empty string.
        EXPECT_EQ(RelayText::clean(input, c.limit), c.expected) << c.what;
    }
}

TEST(RelayText, ReasonCodeAndName) {
    // reason gives nullopt when nothing printable is left: spaces only, controls only, lone
    // combining marks, or format characters only. Otherwise the result is capped at 200 scalars,
    // as the 250 x's show.
    EXPECT_EQ(RelayText::reason("   "), std::nullopt);
    EXPECT_EQ(RelayText::reason("\x01\x02\x7F"), std::nullopt);
    EXPECT_EQ(RelayText::reason(u8(U"\u0301\u0302")), std::nullopt);
    EXPECT_EQ(RelayText::reason(u8(U"\u200B\u2066")), std::nullopt);
    EXPECT_EQ(RelayText::reason("?"), "?");
    EXPECT_EQ(RelayText::reason(std::string(250, 'x')), std::string(200, 'x'));

    // Only exactly six ASCII digits pass. Arabic-Indic and full-width digits are refused although
    // numeric, and a leading space is not trimmed away.
    for (const char* yes : {"012345", "999999"}) EXPECT_TRUE(RelayText::isSixDigitCode(yes)) << yes;
    for (const std::string& no : {std::string("12345"), std::string("1234567"), std::string(" 12345"), std::string("12345a"),
                                 u8(U"\u0660\u0661\u0662\u0663\u0664\u0665"), u8(U"\uFF10\uFF11\uFF12\uFF13\uFF14\uFF15")})
        EXPECT_FALSE(RelayText::isSixDigitCode(no)) << no;

    // name returns the fallback when sanitizing leaves nothing or the input is absent, and caps a
    // usable name at 64 scalars.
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
    // Only the bidirectional controls go. Line breaks, tabs, outer spaces, the soft hyphen and the
    // zero-width joiner stay, and the 600-character tail shows that no length limit applies here.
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
    // The pieces mix escape starts, C0 and C1 controls, bidi and zero-width characters,
    // separators, box drawing, middle-dot look-alikes, compatibility forms, combining marks,
    // Hangul jamo and letters. Random joins therefore split escapes across pieces and leave marks
    // next to characters that will be removed.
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
    // A fixed seed makes every run identical, so a failing round can be replayed from the traced
    // round number and limit.
    std::mt19937 random(20261216);
    for (int round = 0; round < 3000; ++round) {
        std::u32string text;
        const int n = std::uniform_int_distribution<int>(0, 24)(random);
        for (int i = 0; i < n; ++i) text += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
        // Limits from 0 to 30 include zero, which must always give an empty result.
        const std::size_t limit = std::uniform_int_distribution<std::size_t>(0, 30)(random);
        const std::string input = u8(text);
        const std::string out = sanitize(input, limit);
        const std::u32string scalars = aidra::unicodeText::decode(out);
        SCOPED_TRACE(::testing::Message() << "round " << round << " limit " << limit);
        EXPECT_LE(scalars.size(), limit);
        // isForbiddenScalar is the reference for what sanitize may never emit, and it is checked
        // on every decoded scalar of the output.
        for (char32_t c : scalars) EXPECT_FALSE(RelayText::isForbiddenScalar(c)) << std::hex << static_cast<uint32_t>(c);
        if (!scalars.empty()) {
            // Only the two ends are checked for white space; inner runs are kept, as the "a   b"
            // case shows.
            EXPECT_FALSE(aidra::unicodeText::isWhiteSpace(scalars.front()));
            EXPECT_FALSE(aidra::unicodeText::isWhiteSpace(scalars.back()));
        }
        // Sanitizing the output again with the same limit must return it unchanged.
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
    // terminalLines breaks at CR, LF, VT, FF, NEL and the two Unicode separators. CR followed by
    // LF counts as one break, but LF followed by CR counts as two, so "a\r\nb\n\rc" yields a, b,
    // an empty line, then c. terminalText drops those breaks and keeps one line.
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
        // In every case the lines joined together equal the single line, so the two functions
        // differ only in how they treat breaks.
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
        SCOPED_TRACE(::testing::Message() << "round " << round);
        const std::string line = RelayText::terminalText(u8(text));
        // The line is checked with a newline appended, and each piece from terminalLines is
        // checked on its own. None may hold a scalar that unsafeScalarsIn reports, or an LF.
        EXPECT_EQ(unsafeScalarsIn(line + "\n"), std::vector<std::string>{});
        EXPECT_EQ(line.find('\n'), std::string::npos);
        // terminalText applied to its own output must change nothing.
        EXPECT_EQ(RelayText::terminalText(line), line);
        for (const auto& l : RelayText::terminalLines(u8(text))) {
            EXPECT_EQ(unsafeScalarsIn(l), std::vector<std::string>{});
            EXPECT_EQ(l.find('\n'), std::string::npos);
        }
    }
}

// Names as people and providers write them print exactly as they are beside the four words;
// what goes is what is neither a letter, a digit nor punctuation drawn as ' - . , within a word.
TEST(RelayText, NameBesideWordsKeepsNamesAsPeopleWriteThem) {
    // Every name here must come back byte for byte, across many scripts, including apostrophes,
    // hyphens, dots and commas inside words, and digits or Roman numerals as words.
    for (const char* name :
         {"Claire Technicienne", "Jean-Pierre Martin", "J.-P. Martin", "J P Martin", "O'Brien", "N’Diaye",
          "François d’Estaing", "Renée Lefèvre-Dubois", "Dr. Jürgen Groß", "Zoë Ørsted", "Łukasz Żółć",
          "Nguyễn Văn An", "Björk Guðmundsdóttir", "Ingibjörg Sólrún", "Henri IV", "Support 24", "Dupont, Jean",
          "Kaʻiulani", "Σωκράτης Παπαδόπουλος", "Дмитрий Шостакович", "Արամ Խաչատրյան", "გიორგი", "山田 太郎",
          "佐々木 ジョージ", "きくち さくら", "김 민준", "محمد علي", "יוסי כהן", "राहुल शर्मा", "สมชาย ใจดี", "ᐃᓄᒃᑎᑐᑦ",
          "soupape chimere goupille hangar"})
        EXPECT_EQ(RelayText::nameBesideWords(name, RelayText::nameLimit), name) << name;

    struct Case {
        const char* what;
        std::string input;
        std::string expected;
    };
    // Punctuation standing alone between spaces goes but the spaces stay, so "Jean - Pierre"
    // becomes "Jean  Pierre" with two spaces. A middle dot goes even inside a word, and a letter
    // carrying one loses it. When no word with a letter or digit remains, the fallback "(nom)" is
    // returned.
    const Case cases[] = {
        {"a hyphen between spaces", "Jean - Pierre", "Jean  Pierre"},
        {"symbols and brackets", "Dupont & Fils (Lyon) \U0001F468\u200D\U0001F4BB", "Dupont  Fils Lyon"},
        {"a label's colon", "Claire Les quatre mots : soupape", "Claire Les quatre mots  soupape"},
        {"Catalan middle dots", "Gal·la Ŀ", "Galla L"},
        {"a letter drawn as punctuation other than ' - . ,", "ǃKung ǃ", "ǃKung"},
        {"marks on nothing", "\u0301Claire \u0307 \u02D9 Martin", "Claire    Martin"},
        {"what sanitize removes goes first", "\x1B[31mClaire\u202E\u2028", "Claire"},
        {"apostrophes alone", "ʼ ’ '", "(nom)"},
        {"nothing left", "\u00B7 \u2022 \u30FB", "(nom)"},
        {"cut at the limit", std::string(70, 'n'), std::string(64, 'n')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RelayText::nameBesideWords(c.input, RelayText::nameLimit, "(nom)"), c.expected) << c.what;
    // An absent name with no fallback gives an empty string, and a zero limit gives the fallback
    // even for a usable name.
    EXPECT_EQ(RelayText::nameBesideWords(std::nullopt, 10), "");
    EXPECT_EQ(RelayText::nameBesideWords("Claire", 0, "x"), "x");
}

// Whatever Unicode classes or draws as punctuation or a symbol (the issue's five among them),
// and dots that no confusable data knows, cannot stand between the words: only the words are left.
TEST(RelayText, NameBesideWordsLeavesNothingBetweenTheWordsThatIsDrawnAsPunctuation) {
    // drawnAsPunctuation yields over 5000 scalars. Each one in turn separates the four words, and
    // once spaces are dropped only the words may remain.
    std::vector<char32_t> table = aidra::testing::drawnAsPunctuation();
    ASSERT_GT(table.size(), 5000u);
    // Every entry of kIssueLookAlikes must already be in the table, so those scalars are covered
    // by the loop below.
    for (char32_t c : aidra::testing::kIssueLookAlikes)
        EXPECT_NE(std::find(table.begin(), table.end(), c), table.end())
            << std::hex << static_cast<std::uint32_t>(c);
    // Raised and baseline dots drawn as letters, an Arabic-Indic zero, the ideograph "dot".
    table.insert(table.end(), {0x18DF, 0x0971, 0x0887, 0x0D4E, 0x0660, 0x4E36});
    for (char32_t c : table) {
        const std::u32string separator = U" " + std::u32string(1, c) + U" ";
        const std::string name =
            u8(U"soupape" + separator + U"chimere" + separator + U"goupille" + separator + U"hangar");
        std::string shown = RelayText::nameBesideWords(name, RelayText::nameLimit);
        // Spaces are erased before comparing, because removing a separator leaves two or more
        // spaces between the words.
        std::erase(shown, ' ');
        EXPECT_EQ(shown, "soupapechimeregoupillehangar") << std::hex << static_cast<std::uint32_t>(c);
    }
}

// A scalar that Unicode's confusables draw as, or with, a middle dot never reaches the name,
// even inside a word.
TEST(RelayText, NameBesideWordsKeepsNoMiddleDotLookAlikeEvenInsideAWord) {
    // middleDotLookAlikes(false) gives over 100 scalars. Together with kIssueLookAlikes, each is
    // placed inside words, between words and at the end, and none may appear anywhere in the
    // result.
    std::vector<char32_t> dots = aidra::testing::middleDotLookAlikes(false);
    ASSERT_GT(dots.size(), 100u);
    dots.insert(dots.end(), std::begin(aidra::testing::kIssueLookAlikes),
                std::end(aidra::testing::kIssueLookAlikes));
    const std::unordered_set<char32_t> forbidden(dots.begin(), dots.end());
    for (char32_t dot : dots) {
        const std::u32string d(1, dot);
        const std::string shown = RelayText::nameBesideWords(
            u8(U"soupape" + d + U"chimere " + d + U"goupille" + d + U" hangar" + d), RelayText::nameLimit);
        const std::u32string scalars = aidra::unicodeText::decode(shown);
        EXPECT_TRUE(std::none_of(scalars.begin(), scalars.end(), [&](char32_t c) { return forbidden.contains(c); }))
            << std::hex << static_cast<std::uint32_t>(dot) << " " << shown;
    }
    // Inside a word the look-alike is dropped rather than turned into a space, so the two halves
    // join into one word.
    for (char32_t dot : aidra::testing::kIssueLookAlikes)
        EXPECT_EQ(RelayText::nameBesideWords(u8(U"soupape" + std::u32string(1, dot) + U"chimere"),
                                             RelayText::nameLimit),
                  "soupapechimere");
}

// Random names from look-alikes, letters, marks, punctuation and what sanitize removes: the
// result is within the limit, a fixed point, holds no middle-dot look-alike, and each of its
// words holds a letter or digit and starts with no mark.
TEST(RelayText, NameBesideWordsPropertiesHoldForRandomHostileNames) {
    const std::vector<std::u32string> pieces = {
        U"\u00B7", U"\uA78F", U"\u2E33",  U"\u1427", U"\u2981", U"\U00010101", U"\u18DF", U"\u0971",
        U"\u0660", U"\u0140", U"\u01C3",  U"\u02BC", U"\u05D9", U"\u30FB",     U"\u2022", U"a",
        U"J",      U"\u00E9", U"e",       U"\u5C71", U"\uAE40", U"\u1100",     U"\u1161", U"\u0301",
        U"\u0307", U"\u0323", U".",       U"-",      U"'",      U"\u2019",     U",",      U"&",
        U":",      U"(",      U" ",       U"  ",     U"\u00A0", U"\u1680",     U"\x1B[",  U"\u202E",
        U"\u200B", U"\u02D9", U"soupape",
    };
    std::unordered_set<char32_t> forbidden;
    for (char32_t c : aidra::testing::middleDotLookAlikes(false)) forbidden.insert(c);
    std::mt19937 random(20261218);
    for (int round = 0; round < 3000; ++round) {
        std::u32string text;
        const int n = std::uniform_int_distribution<int>(0, 24)(random);
        for (int i = 0; i < n; ++i)
            text += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
        const std::size_t limit = std::uniform_int_distribution<std::size_t>(0, 30)(random);
        // Each result must fit the limit, be a fixed point, and hold no middle-dot look-alike.
        const std::string out = RelayText::nameBesideWords(u8(text), limit);
        SCOPED_TRACE(::testing::Message() << "round " << round << " limit " << limit << " " << out);
        const std::u32string scalars = aidra::unicodeText::decode(out);
        EXPECT_LE(scalars.size(), limit);
        EXPECT_EQ(RelayText::nameBesideWords(out, limit), out);
        EXPECT_TRUE(std::none_of(scalars.begin(), scalars.end(), [&](char32_t c) { return forbidden.contains(c); }));
        std::size_t start = 0;
        while (start < scalars.size()) {
            // The decoded output is split at U+0020 only. When no space follows, end is
            // scalars.size(), so start moves past the end and the loop stops.
            const std::size_t end = std::min(scalars.find(U' ', start), scalars.size());
            const std::u32string_view word = std::u32string_view(scalars).substr(start, end - start);
            if (!word.empty()) {
                EXPECT_TRUE(std::any_of(word.begin(), word.end(), aidra::testing::isLetterOrNumber));
                // Each non-empty word must contain a letter or number and must not begin with a
                // mark (general category M). This means no accent is left standing on nothing
                // after its base was removed. Empty words from runs of spaces are skipped.
                EXPECT_EQ(U_GET_GC_MASK(static_cast<UChar32>(word.front())) & U_GC_M_MASK, 0u);
            }
            start = end + 1;
        }
    }
}
