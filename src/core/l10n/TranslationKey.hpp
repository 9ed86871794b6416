#pragma once
// A French source text checked against the translation table at compile time:
// a literal that is not a key of TranslationTable.tsv does not compile
// ("call to non-constexpr function keyIsNotInTheTranslationTable").
// Texts known only at run time go through AidraLocalization::translate instead.
#include <cstddef>
#include <string_view>

#include "core/l10n/TranslationKeys.hpp"  // generated from TranslationTable.tsv

namespace aidra {
namespace l10n {

consteval bool isTableKey(std::string_view text) {
    std::size_t low = 0, high = generated::kKeys.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (generated::kKeys[middle] < text) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low < generated::kKeys.size() && generated::kKeys[low] == text;
}

// Never defined: reaching it in a constant evaluation is the compile error.
void keyIsNotInTheTranslationTable();

}  // namespace l10n

class TranslationKey {
public:
    template <std::size_t N>
    consteval TranslationKey(const char (&text)[N]) : text_(text, N - 1) {
        if (!l10n::isTableKey(text_)) l10n::keyIsNotInTheTranslationTable();
    }
    constexpr std::string_view text() const { return text_; }

private:
    std::string_view text_;
};

}  // namespace aidra
