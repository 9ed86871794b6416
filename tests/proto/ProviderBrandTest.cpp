/*
 * Tests ProviderBrand: a provider's name, contact details and optional Base64 logo. Hand-built PNG
 * files, assembled from chunks with arbitrary trailing values, probe logoPNG. It must return the
 * decoded bytes unchanged only for a small, plain, 8-bit image made of IHDR, IDAT and IEND alone.
 * Further tests fix the logo's byte and text size limits and the strict standard Base64 it
 * requires. They also cover the cleaning and joining done by displayName and contactLine, and the
 * JSON keys.
 */
#include <gtest/gtest.h>

#include "core/proto/BE.hpp"
#include "core/proto/Base64.hpp"
#include "core/proto/ProviderBrand.hpp"

namespace aidra {
namespace {

// Writes the announced length, four type bytes, the data and a trailing four-byte value. The
// announced length is a separate argument so a chunk can claim more than it holds.
Bytes chunk(const char* type, const Bytes& data, std::uint32_t announced) {
    Bytes c;
    BE::append(c, BE::u32(announced));
    c.insert(c.end(), type, type + 4);
    c.insert(c.end(), data.begin(), data.end());
    BE::append(c, BE::u32(0xDEADBEEF));  // check values are not verified
    return c;
}
Bytes chunk(const char* type, const Bytes& data) { return chunk(type, data, static_cast<std::uint32_t>(data.size())); }

// Defaults describe a 1 by 1 image the logo check accepts, so each case changes one field through
// designated initialisers.
struct Header {
    std::uint32_t width = 1, height = 1;
    std::uint8_t depth = 8, colour = 2, compression = 0, filter = 0, interlace = 0;
};

// Two big-endian 32-bit dimensions plus five one-byte fields make 13 data bytes.
Bytes ihdr(const Header& h) {
    Bytes d;
    BE::append(d, BE::u32(h.width));
    BE::append(d, BE::u32(h.height));
    d.insert(d.end(), {h.depth, h.colour, h.compression, h.filter, h.interlace});
    return chunk("IHDR", d);
}

Bytes png(const std::vector<Bytes>& chunks) {
    Bytes b{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    for (const auto& c : chunks) b.insert(b.end(), c.begin(), c.end());
    return b;
}

const Bytes kData{0x78, 0x9C, 0x63, 0x60, 0x00, 0x00, 0x00, 0x04, 0x00, 0x01};
Bytes idat() { return chunk("IDAT", kData); }
Bytes iend() { return chunk("IEND", {}); }

// Wraps the text as the logo of an otherwise fixed brand and returns what logoPNG gives.
std::optional<Bytes> logoOf(const std::string& text) {
    ProviderBrand b{"n", "e", "u", text};
    return b.logoPNG();
}
std::optional<Bytes> logoOf(const Bytes& file) { return logoOf(Base64::encode(file)); }

TEST(ProviderBrand, AcceptsOnlySmallPlainTruecolourPNGs) {
    const Bytes minimal = png({ihdr({}), idat(), iend()});
    // The minimal file must already meet the lower size bound, or its acceptance would not
    // exercise the structure checks.
    ASSERT_GE(minimal.size(), ProviderBrand::minLogoBytes);
    EXPECT_EQ(logoOf(minimal), minimal);

    struct Case {
        const char* what;
        Bytes file;
        bool accepted;
    };
    // Only colour types 2 and 6 at depth 8, dimensions 1 to 256, zero compression and filter, and
    // interlace 0 or 1 pass. Any other chunk, PLTE included, refuses the file wherever it stands,
    // and type names must match exactly in case. IDAT may repeat or be empty but must appear. IHDR
    // must come first, once, with 13 bytes, and IEND must be empty and last.
    const Case cases[] = {
        {"256 by 256", png({ihdr({256, 256}), idat(), iend()}), true},
        {"alpha", png({ihdr({.colour = 6}), idat(), iend()}), true},
        {"interlace 1", png({ihdr({.interlace = 1}), idat(), iend()}), true},
        {"two IDAT", png({ihdr({}), idat(), idat(), iend()}), true},
        {"width 0", png({ihdr({0, 1}), idat(), iend()}), false},
        {"height 0", png({ihdr({1, 0}), idat(), iend()}), false},
        {"width 257", png({ihdr({257, 1}), idat(), iend()}), false},
        {"height 257", png({ihdr({1, 257}), idat(), iend()}), false},
        {"bit depth 16", png({ihdr({.depth = 16}), idat(), iend()}), false},
        {"palette colour", png({ihdr({.colour = 3}), idat(), iend()}), false},
        {"grey colour", png({ihdr({.colour = 0}), idat(), iend()}), false},
        {"compression 1", png({ihdr({.compression = 1}), idat(), iend()}), false},
        {"filter 1", png({ihdr({.filter = 1}), idat(), iend()}), false},
        {"interlace 2", png({ihdr({.interlace = 2}), idat(), iend()}), false},
        {"gamma chunk", png({ihdr({}), chunk("gAMA", {0, 0, 0xB1, 0x8F}), idat(), iend()}), false},
        {"text chunk after data", png({ihdr({}), idat(), chunk("tEXt", bytesOf("a\0b")), iend()}), false},
        {"physical size", png({ihdr({}), chunk("pHYs", Bytes(9, 0)), idat(), iend()}), false},
        {"palette chunk", png({ihdr({}), chunk("PLTE", Bytes(3, 0)), idat(), iend()}), false},
        {"type case matters", png({ihdr({}), chunk("idat", kData), iend()}), false},
        {"non-ASCII type", png({ihdr({}), chunk("ID\xC1T", kData), iend()}), false},
        {"empty IDAT", png({ihdr({}), chunk("IDAT", {}), iend()}), true},
        {"no IDAT", png({ihdr({}), iend()}), false},
        {"no IDAT, padded past 45 bytes", png({ihdr({}), iend(), Bytes(20, 0)}), false},
        {"IHDR length 14", png({chunk("IHDR", Bytes(14, 1)), idat(), iend()}), false},
        {"IHDR not first", png({idat(), ihdr({}), iend()}), false},
        {"second IHDR", png({ihdr({}), ihdr({}), idat(), iend()}), false},
        {"bytes after IEND", [] { Bytes b = png({ihdr({}), idat(), iend()}); b.push_back(0); return b; }(), false},
        {"IEND with length", png({ihdr({}), idat(), chunk("IEND", {1})}), false},
        {"chunk longer than the file", png({ihdr({}), chunk("IDAT", kData, 0xFFFFFFF0), iend()}), false},
        {"truncated after IDAT", png({ihdr({}), idat(), Bytes(11, 0)}), false},
        {"wrong signature", [] { Bytes b = png({ihdr({}), idat(), iend()}); b[1] = 'p'; return b; }(), false},
    };
    for (const auto& c : cases) {
        const auto got = logoOf(c.file);
        EXPECT_EQ(got.has_value(), c.accepted) << c.what;
        if (got) {
            EXPECT_EQ(*got, c.file) << c.what;
        }
    }
}

TEST(ProviderBrand, LogoSizeAndAlphabetLimits) {
    // Exactly 32,768 bytes, one large IDAT: accepted; one more byte: refused.
    const Bytes head = png({ihdr({})});
    // Two 12-byte overheads are subtracted, one for the IDAT and one for the empty IEND, each
    // being length, type and trailing value. This makes the file exactly maxLogoBytes.
    const std::size_t dataLength = ProviderBrand::maxLogoBytes - head.size() - 12 - 12;
    const Bytes largest = png({ihdr({}), chunk("IDAT", Bytes(dataLength, 0x55)), iend()});
    ASSERT_EQ(largest.size(), ProviderBrand::maxLogoBytes);
    EXPECT_EQ(logoOf(largest), largest);
    EXPECT_EQ(logoOf(png({ihdr({}), chunk("IDAT", Bytes(dataLength + 1, 0x55)), iend()})), std::nullopt);

    const std::string text = Base64::encode(largest);
    // Standard Base64 of maxLogoBytes bytes exactly fills maxLogoTextBytes, so appended padding is
    // refused on text length alone.
    EXPECT_EQ(text.size(), ProviderBrand::maxLogoTextBytes);
    EXPECT_EQ(logoOf(text + "===="), std::nullopt);  // too long before decoding
    EXPECT_EQ(logoOf(std::string(ProviderBrand::maxLogoTextBytes + 1, 'A')), std::nullopt);

    const Bytes small = png({ihdr({}), idat(), iend()});
    EXPECT_EQ(logoOf(Bytes(small.begin(), small.begin() + 44)), std::nullopt);  // below 45 bytes

    std::string standard = Base64::encode(small);
    std::string url = standard;
    // The URL alphabet must be refused, as must whitespace before or after the text.
    for (char& c : url) c = c == '+' ? '-' : c == '/' ? '_' : c;
    ASSERT_NE(url, standard) << "fixture should hold + or /";
    EXPECT_EQ(logoOf(url), std::nullopt);
    EXPECT_EQ(logoOf(standard + "\n"), std::nullopt);
    EXPECT_EQ(logoOf(" " + standard), std::nullopt);
    // A default brand has no logo text and yields nullopt.
    EXPECT_EQ(ProviderBrand{}.logoPNG(), std::nullopt);
}

TEST(ProviderBrand, DisplayHelpersCleanAndJoin) {
    struct Case {
        std::string name, email, url;
        std::string displayName, contactLine;
    };
    // displayName cuts at 120 scalars, and contactLine cuts the email at 254 and the URL at 2048.
    // Cleaning removes controls, format characters and middle dots. contactLine joins the parts
    // with a middle dot only when both are non-empty after cleaning.
    const Case cases[] = {
        {std::string(200, 'x'), "a@b.ch", "https://b.ch/aide", std::string(120, 'x'),
         "a@b.ch \u00B7 https://b.ch/aide"},
        {"\x01\t \n ", "\x02 \u200B", "https://b.ch", "", "https://b.ch"},
        {"Dupont\u00B7SA", "aide@b.ch", "\u202E", "DupontSA", "aide@b.ch"},
        {"n", "", "", "n", ""},
        {"n", "x\u00B7y@b.ch", "https://b.ch/\u00B7", "n", "xy@b.ch \u00B7 https://b.ch/"},
        {"n", std::string(300, 'e'), std::string(3000, 'u'), "n",
         std::string(254, 'e') + " \u00B7 " + std::string(2048, 'u')},
    };
    for (const auto& c : cases) {
        const ProviderBrand b{c.name, c.email, c.url, std::nullopt};
        EXPECT_EQ(b.displayName(), c.displayName);
        EXPECT_EQ(b.contactLine(), c.contactLine);
    }
}

TEST(ProviderBrand, JSONKeysAndRules) {
    const ProviderBrand b{"Ostrel", "aide@ostrel.ch", "https://ostrel.ch/aide", std::nullopt};
    // Keys are name, support_email, support_url and logo_base64 in that order, and a nullopt logo
    // is left out.
    EXPECT_EQ(stringOf(ProtoJSON::encode(b)),
              R"({"name":"Ostrel","support_email":"aide@ostrel.ch","support_url":"https://ostrel.ch/aide"})");
    ProviderBrand withLogo = b;
    withLogo.logoBase64 = "iVBO";
    EXPECT_EQ(stringOf(ProtoJSON::encode(withLogo)),
              R"({"name":"Ostrel","support_email":"aide@ostrel.ch","support_url":"https://ostrel.ch/aide","logo_base64":"iVBO"})");
    EXPECT_EQ(ProtoJSON::decode<ProviderBrand>(ProtoJSON::encode(withLogo)), withLogo);
    // Reading ignores key order and unknown keys, and a null logo reads as absent.
    EXPECT_EQ(ProtoJSON::decode<ProviderBrand>(bytesOf(
                  R"({"logo_base64":null,"support_url":"https://ostrel.ch/aide","x":1,"support_email":"aide@ostrel.ch","name":"Ostrel"})")),
              b);
    // Refused: a missing or null required field, a non-string logo, and a non-string name.
    for (const char* bad : {R"({"name":"n","support_email":"e"})", R"({"name":"n","support_email":"e","support_url":null})",
                            R"({"name":"n","support_email":"e","support_url":"u","logo_base64":5})",
                            R"({"name":1,"support_email":"e","support_url":"u"})"})
        EXPECT_THROW(ProtoJSON::decode<ProviderBrand>(bytesOf(bad)), ProtoJSONError) << bad;
}

}  // namespace
}  // namespace aidra
