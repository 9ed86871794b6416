/*
 * Tests Base64URL and standard Base64 side by side. Base64URL writes the URL alphabet without
 * padding but reads either alphabet, with or without completing padding. Standard Base64 reads
 * only its own padded form. A round trip over every length from 0 to 69 covers each remainder many
 * times.
 */
#include <gtest/gtest.h>

#include "core/proto/Base64.hpp"
#include "core/proto/Base64URL.hpp"

namespace aidra {
namespace {

TEST(Base64URL, WritesUrlAlphabetWithoutPadding) {
    // The same two bytes show both alphabet swaps at once, and the dropped padding, in a single
    // pair of expectations.
    EXPECT_EQ(Base64::encode(Bytes{0xFB, 0xFF}), "+/8=");
    EXPECT_EQ(Base64URL::encode(Bytes{0xFB, 0xFF}), "-_8");
    EXPECT_EQ(Base64URL::encode(Bytes{}), "");
    EXPECT_EQ(Base64URL::encode(bytesOf("f")), "Zg");
    EXPECT_EQ(Base64URL::encode(bytesOf("fo")), "Zm8");
    EXPECT_EQ(Base64URL::encode(bytesOf("foo")), "Zm9v");
}

TEST(Base64URL, ReadsLeniently) {
    const std::optional<Bytes> fbff = Bytes{0xFB, 0xFF};
    struct Case {
        const char* text;
        std::optional<Bytes> expected;
    };
    // nullopt marks a refusal. Any whitespace, any non-alphabet byte, padding that is not at the
    // end, or a length leaving one spare character is refused.
    const Case cases[] = {
        {"-_8", fbff},
        {"-_8=", fbff},
        {"+/8=", fbff},
        {"+/8", fbff},
        {"", Bytes{}},
        {"Zg", bytesOf("f")},
        {"Zg==", bytesOf("f")},
        {"Zg=", bytesOf("f")},       // padding completed
        {"-_8 ", std::nullopt},      // trailing space
        {" -_8", std::nullopt},
        {"-_\n8", std::nullopt},
        {"A", std::nullopt},         // remainder 1
        {"=", std::nullopt},
        {"-", std::nullopt},
        {"Zm9vY", std::nullopt},
        {"Zg===", std::nullopt},     // too much padding
        {"Z=g=", std::nullopt},      // padding inside
        {"Zm9v*A", std::nullopt},
        {"Zm9v\xC3\xA9", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Base64URL::decode(c.text), c.expected) << '"' << c.text << '"';
    // The explicit length keeps the NUL inside the view instead of ending the string at it.
    EXPECT_EQ(Base64URL::decode(std::string_view("Zm\0v", 4)), std::nullopt);  // embedded NUL
}

TEST(Base64URL, RoundTripsEveryLength) {
    Bytes b;
    for (int n = 0; n < 70; ++n) {
        const std::string text = Base64URL::encode(b);
        EXPECT_EQ(text.find_first_of("+/="), std::string::npos);
        EXPECT_EQ(Base64URL::decode(text), b) << n;
        EXPECT_EQ(Base64::decode(Base64::encode(b)), b) << n;
        // The cast wraps modulo 256: n = 1 gives 287 - 256 = 31.
        b.push_back(static_cast<std::uint8_t>(n * 37 + 250));
    }
}

TEST(Base64, StandardReadingIsStrict) {
    const char* refused[] = {"-_8=", "+/8", "Zg", "Zg=", "Zg= ", "Zg==\n", "Z g=", "Zg===", "===="};
    for (const char* t : refused) EXPECT_EQ(Base64::decode(t), std::nullopt) << '"' << t << '"';
    EXPECT_EQ(Base64::decode("+/8="), (Bytes{0xFB, 0xFF}));
    EXPECT_EQ(Base64::decode("Zg=="), bytesOf("f"));
    EXPECT_EQ(Base64::decode(""), Bytes{});
}

}  // namespace
}  // namespace aidra
