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
    static const auto index = [] {
        std::unordered_map<std::string_view, const TranslationRow*> map;
        map.reserve(std::size(kRows));
        for (const auto& row : kRows) map.emplace(row.key, &row);
        return map;
    }();
    const auto found = index.find(key);
    return found == index.end() ? nullptr : found->second;
}

}  // namespace aidra::l10n
