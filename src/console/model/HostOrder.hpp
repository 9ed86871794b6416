#pragma once
// The order in which the host list shows hosts: online hosts first, then by name
// as people sort names (letter case ignored, runs of digits compared by value:
// "Poste 2" before "poste 10"); hosts with equal keys keep the service's order.
#include <vector>

#include "console/service/ServiceRecords.hpp"
#include "core/l10n/AidraLanguage.hpp"

namespace aidra {

// Sorts in place in the host list's order (stable), names in the language's order.
void sortHostsForDisplay(std::vector<HostSummary>& hosts, AidraLanguage language = AidraLanguage::current());

}  // namespace aidra
