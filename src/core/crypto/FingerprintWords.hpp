#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace aidra {

// Turns the six fingerprint bytes of a session into four French words that the
// technician and the client compare aloud.
class FingerprintWords {
public:
    FingerprintWords() = delete;

    static constexpr std::string_view separator = "\x20\xC2\xB7\x20";  // space, U+00B7 MIDDLE DOT, space
    static constexpr std::size_t wordCount = 4;
    static constexpr std::size_t bitsPerWord = 11;
    static constexpr std::size_t fingerprintLength = 6;

    using Fingerprint = std::span<const std::uint8_t, fingerprintLength>;

    // The 2,048 words (BIP-39 French, diacritics removed), built once on first use.
    static const std::vector<std::string_view>& list();

    // The first 44 bits, most significant first, in four groups of 11; the low half of byte 5 is unused.
    static std::array<std::uint16_t, wordCount> indices(Fingerprint bytes) noexcept;
    static std::array<std::string_view, wordCount> words(Fingerprint bytes);
    static std::string display(Fingerprint bytes);

    // The list as stored: every word followed by a line feed.
    static const std::string_view listText;
};

}  // namespace aidra
