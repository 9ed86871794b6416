/*
 * Maps a 6-byte session fingerprint to four words from a 2,048-entry list. list splits the stored
 * text once; indices cuts the first 44 bits into 11-bit numbers; words looks those numbers up;
 * display joins the words with the separator.
 */
#include "core/crypto/FingerprintWords.hpp"

namespace aidra {

const std::vector<std::string_view>& FingerprintWords::list() {
    // A function-local static is built once, with thread-safe initialisation; the views point into
    // listText, so no word is copied.
    static const std::vector<std::string_view> words = [] {
        std::vector<std::string_view> out;
        out.reserve(std::size_t{1} << bitsPerWord);
        std::string_view rest = listText;
        // Every word ends with a line feed; the empty piece after the last one is dropped.
        for (std::size_t end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
            out.push_back(rest.substr(0, end));
            rest.remove_prefix(end + 1);
        }
        return out;
    }();
    return words;
}

std::array<std::uint16_t, FingerprintWords::wordCount> FingerprintWords::indices(Fingerprint b) noexcept {
    const auto u = [&](std::size_t i) { return static_cast<unsigned>(b[i]); };
    // The four indices take 8+3, 5+6, 2+8+1 and 7+4 bits. For example, bytes FF E0 give index 0 =
    // (0xFF<<3)|(0xE0>>5) = 2040|7 = 2047, the largest possible value.
    return {
        static_cast<std::uint16_t>((u(0) << 3) | (u(1) >> 5)),
        static_cast<std::uint16_t>(((u(1) & 0x1F) << 6) | (u(2) >> 2)),
        static_cast<std::uint16_t>(((u(2) & 0x03) << 9) | (u(3) << 1) | (u(4) >> 7)),
        static_cast<std::uint16_t>(((u(4) & 0x7F) << 4) | (u(5) >> 4)),
    };
}

std::array<std::string_view, FingerprintWords::wordCount> FingerprintWords::words(Fingerprint bytes) {
    const auto& all = list();
    const auto idx = indices(bytes);
    // at() throws std::out_of_range if the list holds fewer words than an index needs.
    return {all.at(idx[0]), all.at(idx[1]), all.at(idx[2]), all.at(idx[3])};
}

std::string FingerprintWords::display(Fingerprint bytes) {
    std::string out;
    for (const std::string_view word : words(bytes)) {
        if (!out.empty()) out += separator;
        out += word;
    }
    return out;
}

}  // namespace aidra
