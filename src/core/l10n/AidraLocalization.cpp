#include "core/l10n/AidraLocalization.hpp"

#include <cstdint>
#include <limits>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/localpointer.h>
#include <unicode/utext.h>

#include "core/l10n/TranslationTable.hpp"

namespace aidra {
namespace {

bool isAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

// One iterator per thread: making one costs far more than a lookup.
icu::BreakIterator* characterIterator() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) made.reset();
        return made;
    }();
    return iterator.get();
}

// Byte offsets where user-perceived characters (grapheme clusters) start, plus the end.
std::vector<std::size_t> characterBoundaries(std::string_view text) {
    std::vector<std::size_t> bounds;
    bounds.reserve(text.size() + 1);
    if (isAscii(text)) {  // no combining marks; "\r\n" is never a brace or a digit either way
        for (std::size_t i = 0; i <= text.size(); ++i) bounds.push_back(i);
        return bounds;
    }
    if (auto* iterator = characterIterator()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::LocalUTextPointer utext(utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
        if (U_SUCCESS(status)) iterator->setText(utext.getAlias(), status);
        if (U_SUCCESS(status)) {
            for (int32_t at = iterator->first(); at != icu::BreakIterator::DONE; at = iterator->next())
                bounds.push_back(static_cast<std::size_t>(at));
            iterator->setText(icu::UnicodeString());  // drop the reference to the caller's bytes
            if (!bounds.empty() && bounds.back() == text.size()) return bounds;
        }
        bounds.clear();
    }
    // Without break data: code points.
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) bounds.push_back(i);
    bounds.push_back(text.size());
    return bounds;
}

std::string fillPlaceholders(std::string_view pattern, const TextArguments& arguments) {
    const auto bounds = characterBoundaries(pattern);
    const std::size_t count = bounds.size() - 1;
    const auto character = [&](std::size_t i) { return pattern.substr(bounds[i], bounds[i + 1] - bounds[i]); };

    // nextClose[i]: the first "}" at or after i (count when there is none).
    std::vector<std::size_t> nextClose(count + 1, count);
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
        bool valid = close < count && close > i + 1;
        std::uint64_t index = 0;
        for (std::size_t k = i + 1; valid && k < close; ++k) {
            const auto digit = character(k);
            if (digit.size() != 1 || digit[0] < '0' || digit[0] > '9') {
                valid = false;
            } else {
                const unsigned value = static_cast<unsigned>(digit[0] - '0');
                if (index > (static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) - value) / 10)
                    valid = false;  // does not fit a signed 64-bit integer
                index = index * 10 + value;
            }
        }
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
        if (language == AidraLanguage::de && !row->german.empty()) pattern = row->german;
        if (language == AidraLanguage::en && !row->english.empty()) pattern = row->english;
    }
    return fillPlaceholders(pattern, arguments);
}

std::size_t AidraLocalization::characterCount(std::string_view text) { return characterBoundaries(text).size() - 1; }

}  // namespace aidra
