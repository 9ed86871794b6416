/*
 * Computes what each column of the host table shows for one host. hostBlock assembles the "Poste"
 * cell line by line, adding a last-seen line from Presence::display at the screen's tick only for
 * offline hosts. The other cells come from single fields or fixed translated texts.
 */
#include "console/hosts/HostCells.hpp"

#include "console/viewer/Presence.hpp"
#include "core/l10n/AidraLocalization.hpp"
#include "core/l10n/DateFormatter.hpp"

namespace aidra::HostCells {

std::vector<std::string> columnTitles() {
    return {tr("État"), tr("Poste"), tr("Identité"), tr("Accès forcé"), tr("Agent"), tr("Rattaché")};
}

HostBlock hostBlock(const HostSummary& host, Date tick) {
    HostBlock block;
    // The star is part of the name text itself, not a separate flag.
    block.name = host.favorite ? "★ " + host.name : host.name;
    block.semibold = host.online;
    block.workspace = host.workspaceName ? *host.workspaceName : tr("Parc commun");
    if (host.groupName) block.group = tr("Groupe : {0}", {*host.groupName});
    if (!host.tags.empty()) {
        std::string joined;
        for (const auto& tag : host.tags) joined += (joined.empty() ? "" : " · ") + tag;
        block.tags = joined;
    }
    // The tick is passed through so the last-seen detail follows the screen's clock rather than
    // the current time.
    if (!host.online) block.lastSeen = Presence::display(host, tick).detail;
    return block;
}

bool isPinned(const HostSummary& host, const std::set<std::string>& pinnedHostIDs) {
    return pinnedHostIDs.count(host.id) > 0;
}

ForcedAccessCell forcedAccess(const HostSummary& host) {
    if (host.forceAllowed) return {tr("Autorisé par le poste"), true};
    return {tr("Refusé par le poste"), false};
}

std::string agent(const HostSummary& host) {
    // With both fields empty, the result is an empty string.
    if (host.platform.empty()) return host.agentVersion;
    if (host.agentVersion.empty()) return host.platform;
    return host.platform + " " + host.agentVersion;
}

std::string enrolled(const HostSummary& host) {
    if (!host.enrolledAt) return "—";
    // One formatter for the column and the whole process, made at its first use.
    static const DateFormatter formatter(AidraLanguage::current(), false);
    return formatter.format(*host.enrolledAt);
}

}  // namespace aidra::HostCells
