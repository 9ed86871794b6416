/*
 * Converts between a host's group and tags and the catalogue sheet's two fields. initial fills the
 * fields from a host. classify trims the group, splits the tags with parseTags, and rejects the
 * whole input when any limit is passed. Lengths are counted as grapheme clusters with an ICU
 * character break iterator.
 */
#include "console/hosts/CatalogueInput.hpp"

#include <memory>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "core/text/UnicodeText.hpp"
#include "core/l10n/AidraLocalization.hpp"

namespace aidra::CatalogueInput {

Typed initial(const HostSummary& host) {
    Typed typed{host.groupName.value_or(""), {}};
    // Joined with ", " so that parseTags reads the same list back, e.g. tags {"a", "b"} give "a,
    // b".
    for (const auto& tag : host.tags) typed.tags += (typed.tags.empty() ? "" : ", ") + tag;
    return typed;
}

std::string trimmedOfSpaces(std::string_view text) { return unicodeText::trimmed(text, unicodeText::isHorizontalSpace); }

std::vector<std::string> parseTags(std::string_view typed) {
    std::vector<std::string> tags;
    std::size_t start = 0;
    // The "<=" bound, with npos clamped to size, also reads the piece after the last comma. For
    // "a,b": "a" (start 2), then "b" (start 4 > 3, stop). For empty input there is one empty
    // piece, which is dropped.
    while (start <= typed.size()) {
        const std::size_t comma = std::min(typed.find(',', start), typed.size());
        if (std::string tag = trimmedOfSpaces(typed.substr(start, comma - start)); !tag.empty()) tags.push_back(std::move(tag));
        start = comma + 1;
    }
    return tags;
}

std::optional<Classification> classify(std::string_view group, std::string_view tags) {
    Classification c{trimmedOfSpaces(group), parseTags(tags)};
    // The group limit applies to the untrimmed text, while the tag count is taken after empty
    // pieces are dropped, so "a,,b" counts 2 tags.
    if (characterCount(group) > groupLimit || c.tags.size() > tagCountLimit) return std::nullopt;
    for (const auto& tag : c.tags)
        if (characterCount(tag) > tagLengthLimit) return std::nullopt;
    return c;
}

std::string lengthMessage() { return tr("Vérifiez la longueur du groupe et des étiquettes."); }

std::size_t characterCount(std::string_view text) {
    if (text.empty()) return 0;
    const icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Without a break iterator, code points are counted instead, so an "é" typed as e plus a
    // combining accent counts 2, not 1.
    if (U_FAILURE(status) || !characters) return static_cast<std::size_t>(u.countChar32());
    characters->setText(u);
    std::size_t count = 0;
    // Each next() returns the end of one cluster, so the number of boundaries after the start
    // equals the number of clusters.
    for (int32_t at = characters->next(); at != icu::BreakIterator::DONE; at = characters->next()) ++count;
    return count;
}

}  // namespace aidra::CatalogueInput
