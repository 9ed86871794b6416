/*
 * Sorts the host list in place with a stable sort: online hosts first, then by name through
 * LocalizedOrder::compare in the given language.
 */
#include "console/model/HostOrder.hpp"

#include <algorithm>

#include "core/l10n/LocalizedOrder.hpp"

namespace aidra {

void sortHostsForDisplay(std::vector<HostSummary>& hosts, AidraLanguage language) {
    std::stable_sort(hosts.begin(), hosts.end(), [language](const HostSummary& a, const HostSummary& b) {
        if (a.online != b.online) return a.online;
        return LocalizedOrder::compare(a.name, b.name, language) < 0;
    });
}

}  // namespace aidra
