#include <gtest/gtest.h>

#include "core/crypto/Uuid.hpp"
#include "core/text/Hex.hpp"
#include "core/text/TextChecks.hpp"
#include "core/text/UnicodeText.hpp"

using namespace aidra;
namespace ut = unicodeText;

TEST(UnicodeText, OneTrimmerForEveryWhiteSpace) {
    struct Case {
        std::string text, trimmed, horizontal;
    };
    const Case cases[] = {
        {" \t a b \n", "a b", "a b \n"},
        {"\u00A0", "", ""},  // one no-break space is no name
        {"\u2028x\u2029", "x", "\u2028x\u2029"},
        {"\u3000\u1680\u202F\u205F\u2000x\u200A\u0085", "x", "x\u200A\u0085"},
        {"\u200Bx\u200B", "\u200Bx\u200B", "\u200Bx\u200B"},  // zero-width space is a format character
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ut::trimmed(c.text), c.trimmed) << c.text;
        EXPECT_EQ(ut::trimmed(c.text, ut::isHorizontalSpace), c.horizontal) << c.text;
    }
    EXPECT_EQ(ut::trimmedASCII(" \t 12:00 \t", " \t"), "12:00");
    EXPECT_EQ(ut::trimmedASCII("\xA0x\xA0", " "), "\xA0x\xA0");  // bytes, not UTF-8
    EXPECT_EQ(ut::withoutWhiteSpace("12\u00A034 5\n6"), "123456");
}

TEST(UnicodeText, ScalarsAndStrictUTF8) {
    EXPECT_EQ(ut::decode("a\xC3\xA9\xFF"), (std::u32string{U'a', U'é', 0xFFFD}));
    EXPECT_EQ(ut::encode(std::u32string{U'a', 0xD800, U'é'}), "a\xC3\xA9");  // a surrogate is no scalar
    EXPECT_EQ(ut::scalarCount("aé\U0001F600"), 3u);
    EXPECT_TRUE(ut::isValidUTF8(std::string_view("aé\U0001F600")));
    for (const char* bad : {"\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE0\x80"})
        EXPECT_FALSE(ut::isValidUTF8(std::string_view(bad))) << bad;
    EXPECT_EQ(ut::asciiLowercased("HTTPS://Ex.CH/É"), "https://ex.ch/É");
    EXPECT_TRUE(ut::equalsIgnoringASCIICase("Set-Cookie", "set-cookie"));
    EXPECT_EQ(ut::compatibilityComposed(U"\uFF21\u00A0"), U"A ");
}

// What a terminal's writer needs to lay a text out: the columns each scalar takes, the
// characters that must not be split, and where a line may be broken.
TEST(UnicodeText, ColumnsCharactersAndLineBreaksForATerminal) {
    struct Case {
        char32_t scalar;
        int columns;
    };
    for (const auto& c : std::vector<Case>{{U'a', 1},
                                           {U'é', 1},
                                           {U'\u2026', 1},      // the ellipsis (ambiguous width) counts one
                                           {U'\u4E2D', 2},      // an ideograph
                                           {U'\uFF21', 2},      // a full-width letter
                                           {U'\U0001F600', 2},  // an emoji
                                           {U'\u0301', 0},      // a combining accent
                                           {U'\u20DD', 0},      // an enclosing circle
                                           {U'\u200D', 0},      // a format character (zero-width joiner)
                                           {U'\uFF61', 1}})     // a half-width form
        EXPECT_EQ(ut::terminalColumns(c.scalar), c.columns) << std::hex << static_cast<unsigned>(c.scalar);

    // "e" and its accent, the flag's two regional indicators: one character each.
    EXPECT_EQ(ut::characterBoundaries("ae\u0301\U0001F1EB\U0001F1F7b"), (std::vector<std::size_t>{0, 1, 4, 12, 13}));
    EXPECT_EQ(ut::characterBoundaries("ab"), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(ut::characterBoundaries(""), std::vector<std::size_t>{0});
    // After the spaces and the hyphen; between ideographs.
    EXPECT_EQ(ut::lineBreaks("un deux-trois  quatre"), (std::vector<std::size_t>{0, 3, 8, 15, 21}));
    EXPECT_EQ(ut::lineBreaks("\u4E2D\u6587"), (std::vector<std::size_t>{0, 3, 6}));
}

TEST(TextChecks, SixDigitCodesAndNumbers) {
    for (const char* code : {"012345", "999999"}) EXPECT_TRUE(textChecks::isSixDigitCode(code)) << code;
    for (const char* code : {"12345", "1234567", " 12345", "12345a", "\u0661\u0662\u0663\u0664\u0665\u0666", ""})
        EXPECT_FALSE(textChecks::isSixDigitCode(code)) << code;
    EXPECT_TRUE(textChecks::isAllNumeric("1234\u0665\uFF16"));
    EXPECT_FALSE(textChecks::isAllNumeric("12a"));
}

TEST(Uuid, OneMakerOneReader) {
    const std::string made = randomUUID();
    ASSERT_TRUE(isLowercaseUUID(made)) << made;
    EXPECT_EQ(made[14], '4');  // version 4
    EXPECT_NE(std::string("89ab").find(made[19]), std::string::npos);  // RFC 4122 variant
    EXPECT_NE(randomUUID(), made);
    const std::string upper = randomUUID(LetterCase::upper);
    EXPECT_EQ(lowercaseUUID(upper), ut::asciiLowercased(upper));
    EXPECT_FALSE(isLowercaseUUID(upper));
    EXPECT_EQ(uuidText(*uuidBytes("00112233-4455-6677-8899-AABBCCDDEEFF")), "00112233-4455-6677-8899-aabbccddeeff");
    EXPECT_EQ(lowercaseUUID("00112233-4455-6677-8899-aabbccddeef"), std::nullopt);
    EXPECT_EQ(hexText(std::vector<std::uint8_t>{0x00, 0xAB, 0x7F}, LetterCase::upper), "00AB7F");
}
