/*
 * Filters the host list and builds its picker entries. matches trims the search, then looks for it
 * in each host's searchedText after case folding and NFC composition. After that it checks
 * favourites, presence and client, returning at the first failed test. apply keeps the matching
 * hosts in their given order. HostPickers::clients collects client workspaces from the hosts,
 * sorts them by localized label, and puts the fixed "all" and "common" entries first.
 */
#include "console/hosts/HostFilter.hpp"

#include <algorithm>
#include <map>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "core/text/UnicodeText.hpp"
#include "core/l10n/AidraLocalization.hpp"
#include "core/l10n/LocalizedOrder.hpp"

namespace aidra {
namespace {

// Full case folding, then canonical composition: what the search compares.
icu::UnicodeString searchForm(std::string_view text) {
    // Folding comes first, then composition, so "É" and "e" followed by a combining acute both end
    // up as the same composed "é".
    icu::UnicodeString folded =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))).foldCase();
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    // Without a normalizer only folded text is compared, so differently composed but equivalent
    // forms may fail to match.
    if (U_FAILURE(status) || !nfc) return folded;
    icu::UnicodeString composed = nfc->normalize(folded, status);
    return U_SUCCESS(status) ? composed : folded;
}

}  // namespace

std::string HostFilter::query() const { return unicodeText::trimmed(search); }

std::string HostFilter::searchedText(const HostSummary& host) {
    std::string text = host.name;
    for (const std::string* part : {&host.platform, &host.agentVersion}) text += " " + *part;
    text += " " + host.workspaceName.value_or("");
    text += " " + host.groupName.value_or("");
    for (const auto& tag : host.tags) text += " " + tag;
    return text;
}

bool HostFilter::containsIgnoringCase(std::string_view text, std::string_view query) {
    // An empty query matches everything; matches never calls with one, since it skips the text
    // test for an empty trimmed search.
    if (query.empty()) return true;
    return searchForm(text).indexOf(searchForm(query)) >= 0;
}

bool HostFilter::matches(const HostSummary& host) const {
    if (const std::string q = query(); !q.empty() && !containsIgnoringCase(searchedText(host), q)) return false;
    if (favoritesOnly && !host.favorite) return false;
    // Only "online" asks for online hosts; every other value except "all" keeps offline ones. For
    // example, presence "offline" with an online host gives false != true, so the host is dropped.
    if (presence != all && (presence == online) != host.online) return false;
    // A host without a workspace id belongs to the common pool, so the "common" filter keeps it.
    if (workspace != all && host.workspaceID.value_or(std::string(common)) != workspace) return false;
    return true;
}

std::vector<HostSummary> HostFilter::apply(const std::vector<HostSummary>& hosts) const {
    std::vector<HostSummary> kept;
    std::copy_if(hosts.begin(), hosts.end(), std::back_inserter(kept), [this](const auto& h) { return matches(h); });
    return kept;
}

namespace HostPickers {

std::vector<PickerEntry> clients(const std::vector<HostSummary>& hosts) {
    std::map<std::string, std::string> labels;
    for (const auto& host : hosts)
        if (host.workspaceID) labels.try_emplace(*host.workspaceID, host.workspaceName ? *host.workspaceName : tr("Client non nommé"));
    std::vector<PickerEntry> workspaces;
    for (auto& [id, label] : labels) workspaces.push_back({id, label});
    // The map orders the entries by id, and the stable sort keeps that id order among equal
    // labels.
    std::stable_sort(workspaces.begin(), workspaces.end(),
                     [](const PickerEntry& a, const PickerEntry& b) { return LocalizedOrder::less(a.label, b.label); });
    // "all" and "common" always lead, whatever the hosts are, and are not part of the sort.
    std::vector<PickerEntry> entries{{std::string(HostFilter::all), tr("Tous les clients")},
                                     {std::string(HostFilter::common), tr("Parc commun")}};
    entries.insert(entries.end(), workspaces.begin(), workspaces.end());
    return entries;
}

std::vector<PickerEntry> presence() {
    return {{std::string(HostFilter::all), tr("Tous les postes")},
            {std::string(HostFilter::online), tr("En ligne")},
            {std::string(HostFilter::offline), tr("Hors ligne")}};
}

}  // namespace HostPickers
}  // namespace aidra
