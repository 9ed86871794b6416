#pragma once
// The order in which lists are shown to people: the interface language's
// collation, letter case ignored, with the numbers inside texts compared by value
// ("Poste 2" before "poste 10").
//
//   std::sort(names.begin(), names.end(), aidra::LocalizedOrder::less);
#include <string_view>

#include "core/l10n/AidraLanguage.hpp"

namespace aidra::LocalizedOrder {

// Negative, zero or positive, like a three-way comparison. Any thread.
int compare(std::string_view a, std::string_view b, AidraLanguage language = AidraLanguage::current());
inline bool less(std::string_view a, std::string_view b) { return compare(a, b) < 0; }

}  // namespace aidra::LocalizedOrder
