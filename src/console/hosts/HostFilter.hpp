#pragma once
// The host list's search and filters, and the entries of its client picker.
// Pure values and functions; the screen keeps a HostFilter as its view state.
//
//   aidra::HostFilter filter{.search = field.text(), .presence = "online"};
//   for (const auto& host : filter.apply(model.hosts())) table.add(host);
#include <string>
#include <string_view>
#include <vector>

#include "console/hosts/PickerEntry.hpp"
#include "console/service/ServiceRecords.hpp"

namespace aidra {

struct HostFilter {
    static constexpr std::string_view all = "all";
    static constexpr std::string_view online = "online";
    static constexpr std::string_view offline = "offline";
    static constexpr std::string_view common = "common";

    std::string search;                     // as typed
    std::string presence = std::string(all);   // "all", "online"; any other value keeps offline hosts
    std::string workspace = std::string(all);  // "all", "common" or a client workspace id
    bool favoritesOnly = false;

    // The search trimmed of white space at both ends.
    std::string query() const;
    // Text, favourites, presence, client, in that order.
    bool matches(const HostSummary& host) const;
    // The kept hosts, in the given order.
    std::vector<HostSummary> apply(const std::vector<HostSummary>& hosts) const;

    // Name, platform, agent version, workspace name, group name, then each tag, joined by
    // one space, so a query may run across two neighbouring fields.
    static std::string searchedText(const HostSummary& host);
    // Whether text holds query, ignoring case and comparing canonically equivalent forms alike.
    static bool containsIgnoringCase(std::string_view text, std::string_view query);

    bool operator==(const HostFilter&) const = default;
};

namespace HostPickers {
// "Tous les clients" (all), "Parc commun" (common), then one entry per client workspace of
// the hosts (the first host of a workspace names it), in the interface language's order.
std::vector<PickerEntry> clients(const std::vector<HostSummary>& hosts);
// "Tous les postes" (all), "En ligne" (online), "Hors ligne" (offline).
std::vector<PickerEntry> presence();
}  // namespace HostPickers

}  // namespace aidra
