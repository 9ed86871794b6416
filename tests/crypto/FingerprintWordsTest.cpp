/*
 * Checks FingerprintWords, which turns six bytes into four words taken from a fixed list of 2048:
 * the list's shape and some sample entries, the index and word for given bytes, the display join,
 * and which input bits matter. Each word is chosen by an 11-bit index read from the bytes in
 * order, starting at the top bit. Four words therefore use 44 of the 48 bits, and the last four
 * bits are never read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>

#include "core/crypto/FingerprintWords.hpp"

namespace aidra {
namespace {

using Six = std::array<std::uint8_t, 6>;

TEST(FingerprintWords, ListIsTheUnaccentedFrenchListInItsOwnOrder) {
    const auto& list = FingerprintWords::list();
    ASSERT_EQ(list.size(), 2048u);
    // Six bytes fewer than the 16,007 once quoted for it: 2,048 words and their line feeds.
    EXPECT_EQ(FingerprintWords::listText.size(), 16'001u);
    // With less_equal as the comparison, is_sorted passes only if each word is strictly greater
    // than the one before it, so this checks order and uniqueness together.
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), std::less_equal<>{}) &&
                std::adjacent_find(list.begin(), list.end()) == list.end());
    std::set<std::string_view> prefixes;
    for (const std::string_view w : list) {
        EXPECT_TRUE(w.size() >= 5 && w.size() <= 8) << w;
        EXPECT_TRUE(std::all_of(w.begin(), w.end(), [](char c) { return c >= 'a' && c <= 'z'; })) << w;
        // Gathering four-letter prefixes and then counting 2048 of them requires the first four
        // letters of every word to be unique.
        prefixes.insert(w.substr(0, 4));
    }
    EXPECT_EQ(prefixes.size(), 2048u);
    const std::pair<std::size_t, std::string_view> samples[] = {
        {0, "abaisser"}, {1, "abandon"}, {18, "academie"}, {1024, "incendie"},
        {2044, "zebre"}, {2045, "zenith"}, {2047, "zoologie"},
    };
    for (const auto& [index, word] : samples) EXPECT_EQ(list[index], word) << index;
}

TEST(FingerprintWords, IndicesWordsAndDisplay) {
    struct Case {
        Six bytes;
        std::array<std::uint16_t, 4> indices;
        std::array<std::string_view, 4> words;
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0}, {"abaisser", "abaisser", "abaisser", "abaisser"}},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {2047, 2047, 2047, 2047}, {"zoologie", "zoologie", "zoologie", "zoologie"}},
        {{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB}, {9, 209, 719, 154}, {"abreuver", "barrage", "espece", "associer"}},
        {{0x80, 0x00, 0x00, 0x00, 0x00, 0x0F}, {1024, 0, 0, 0}, {"incendie", "abaisser", "abaisser", "abaisser"}},
    };
    // For 01 23 45 67 89 AB the bits split as 00000001001, 00011010001, 01011001111 and
    // 00010011010, giving 9, 209, 719 and 154, and the last four bits go unused. For 80 00 00 00
    // 00 0F the first index is 1024 and the rest are zero; the set low bits are ignored.
    for (const Case& c : cases) {
        EXPECT_EQ(FingerprintWords::indices(c.bytes), c.indices);
        EXPECT_EQ(FingerprintWords::words(c.bytes), c.words);
    }
    EXPECT_EQ(FingerprintWords::display(cases[2].bytes), "abreuver \xC2\xB7 barrage \xC2\xB7 espece \xC2\xB7 associer");
    // The separator is four bytes: a space, a two-byte UTF-8 sequence and another space.
    EXPECT_EQ(FingerprintWords::separator.size(), 4u);
}

TEST(FingerprintWords, EveryUsedBitChangesExactlyOneWordAndTheLastFourNone) {
    const Six base{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB};
    const auto before = FingerprintWords::words(base);
    for (std::size_t bit = 0; bit < 48; ++bit) {
        Six flipped = base;
        // Bit 0 is the top bit of byte 0. Bits 0 to 43 each fall inside exactly one 11-bit index,
        // and bits 44 to 47 fall inside none.
        flipped[bit / 8] ^= static_cast<std::uint8_t>(0x80 >> (bit % 8));
        const auto after = FingerprintWords::words(flipped);
        std::size_t changed = 0;
        for (std::size_t i = 0; i < 4; ++i) changed += before[i] != after[i];
        EXPECT_EQ(changed, bit < 44 ? 1u : 0u) << "bit " << bit;
    }
}

}  // namespace
}  // namespace aidra
