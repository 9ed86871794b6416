/*
 * Finds the German or English pattern for a French key and fills its numbered placeholders with
 * the arguments. translate() chooses the pattern, falling back to the key. fillPlaceholders walks
 * the pattern by user-perceived characters from unicodeText::characterBoundaries, so a brace is
 * recognised only as a whole character. characterCount counts those same characters.
 */
#include "core/l10n/AidraLocalization.hpp"

#include <cstdint>
#include <limits>

#include "core/l10n/TranslationTable.hpp"
#include "core/text/UnicodeText.hpp"

namespace aidra {
namespace {

std::string fillPlaceholders(std::string_view pattern, const TextArguments& arguments) {
    const auto bounds = unicodeText::characterBoundaries(pattern);
    // The boundary list holds one more entry than there are characters.
    const std::size_t count = bounds.size() - 1;
    const auto character = [&](std::size_t i) { return pattern.substr(bounds[i], bounds[i + 1] - bounds[i]); };

    // nextClose[i]: the first "}" at or after i (count when there is none).
    std::vector<std::size_t> nextClose(count + 1, count);
    // Filled backwards so each brace finds its closing brace in one lookup. Example: "{0}x}" gives
    // nextClose = 2, 2, 2, 4, 4, 5.
    for (std::size_t i = count; i-- > 0;) nextClose[i] = character(i) == "}" ? i : nextClose[i + 1];

    std::string result;
    result.reserve(pattern.size());
    std::size_t i = 0;
    while (i < count) {
        const auto current = character(i);
        if (current != "{") {
            result += current;
            ++i;
            continue;
        }
        const std::size_t close = nextClose[i + 1];
        // close > i + 1 rejects "{}", and close < count rejects a brace that is never closed.
        bool valid = close < count && close > i + 1;
        std::uint64_t index = 0;
        for (std::size_t k = i + 1; valid && k < close; ++k) {
            const auto digit = character(k);
            if (digit.size() != 1 || digit[0] < '0' || digit[0] > '9') {
                valid = false;
            } else {
                const unsigned value = static_cast<unsigned>(digit[0] - '0');
                // Rejects an index whose next step, index * 10 + value, would pass INT64_MAX.
                if (index > (static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) - value) / 10)
                    valid = false;  // does not fit a signed 64-bit integer
                index = index * 10 + value;
            }
        }
        // A valid placeholder is replaced and skipped whole, so the inserted argument is never
        // rescanned. Otherwise only the "{" is copied and scanning resumes after it. Example:
        // "{5}" with two arguments stays "{5}".
        if (valid && index < arguments.size()) {
            result += arguments[static_cast<std::size_t>(index)];
            i = close + 1;
        } else {
            result += '{';
            ++i;
        }
    }
    return result;
}

}  // namespace

std::string AidraLocalization::text(TranslationKey key, const TextArguments& arguments, AidraLanguage language) {
    return translate(key.text(), arguments, language);
}

std::string AidraLocalization::translate(std::string_view key, const TextArguments& arguments, AidraLanguage language) {
    std::string_view pattern = key;
    // The table is consulted (and built) for French too; French always shows the key.
    if (const auto* row = l10n::TranslationTable::find(key)) {
        // An empty German or English cell falls back to the French key.
        if (language == AidraLanguage::de && !row->german.empty()) pattern = row->german;
        if (language == AidraLanguage::en && !row->english.empty()) pattern = row->english;
    }
    return fillPlaceholders(pattern, arguments);
}

std::size_t AidraLocalization::characterCount(std::string_view text) {
    // An empty text has one boundary and counts 0.
    return unicodeText::characterBoundaries(text).size() - 1;
}

}  // namespace aidra
