#pragma once
// The order in which the host list shows hosts: online hosts first, then by name
// as people sort names (letter case ignored, runs of digits compared by value:
// "Poste 2" before "poste 10"); hosts with equal keys keep the service's order.
#include <memory>
#include <string_view>
#include <vector>

#include <unicode/coll.h>
#include <unicode/locid.h>

#include "console/service/ServiceRecords.hpp"

namespace aidra {

// Names compared as a person expects in the given locale: case ignored, accents
// counted, digit runs by numeric value. Not thread-safe: one per user.
class LocalizedOrder {
public:
    explicit LocalizedOrder(const icu::Locale& locale);
    ~LocalizedOrder();
    LocalizedOrder(const LocalizedOrder&) = delete;
    LocalizedOrder& operator=(const LocalizedOrder&) = delete;

    // Negative, zero or positive, as a comes before, with or after b (UTF-8 texts).
    int compare(std::string_view a, std::string_view b) const;
    bool operator()(std::string_view a, std::string_view b) const { return compare(a, b) < 0; }

private:
    std::unique_ptr<icu::Collator> collator_;  // none when ICU has no collator: bytes compared
};

// Sorts in place in the host list's order (stable).
void sortHostsForDisplay(std::vector<HostSummary>& hosts, const LocalizedOrder& order);

}  // namespace aidra
