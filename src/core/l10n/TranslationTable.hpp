#pragma once
// The compiled translation table: every French key with its German and English
// versions, sorted by key (code point order). Built from TranslationTable.tsv.
#include <span>
#include <string_view>

namespace aidra::l10n {

struct TranslationRow {
    std::string_view key;
    std::string_view german;
    std::string_view english;
};

class TranslationTable {
public:
    static std::span<const TranslationRow> rows();
    // The row of exactly this key, or nullptr. The map behind it is built at the
    // first call (thread-safe) and only read afterwards.
    static const TranslationRow* find(std::string_view key);
};

}  // namespace aidra::l10n
