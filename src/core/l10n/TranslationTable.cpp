#include "core/l10n/TranslationTable.hpp"

#include <unordered_map>

namespace aidra::l10n {
namespace {

constexpr TranslationRow kRows[] = {
#include "core/l10n/TranslationRows.inc"
};

}  // namespace

std::span<const TranslationRow> TranslationTable::rows() { return kRows; }

const TranslationRow* TranslationTable::find(std::string_view key) {
    // Never destroyed: texts are looked up from any thread, including one still ending a
    // session while the program exits.
    static const auto& index = *[] {
        auto* map = new std::unordered_map<std::string_view, const TranslationRow*>;
        map->reserve(std::size(kRows));
        for (const auto& row : kRows) map->emplace(row.key, &row);
        return map;
    }();
    const auto found = index.find(key);
    return found == index.end() ? nullptr : found->second;
}

}  // namespace aidra::l10n
