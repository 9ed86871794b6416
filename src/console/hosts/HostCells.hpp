#pragma once
// What the six columns of the host table show for one host. Pure functions of the
// host, the screen's clock tick and the set of pinned host ids; texts translated
// into the interface language.
//
//   auto block = aidra::HostCells::hostBlock(host, tick);
//   nameLabel->setText(QString::fromStdString(block.name));   // plain text: names come from the service
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "console/service/ServiceRecords.hpp"

namespace aidra {

// The "Poste" cell, line by line.
struct HostBlock {
    std::string name;                     // "★ " before it for a favourite
    bool semibold = false;                // online hosts
    std::string workspace;                // the client's name, or "Parc commun"
    std::optional<std::string> group;     // "Groupe : {0}"
    std::optional<std::string> tags;      // the tags joined by " · "
    std::optional<std::string> lastSeen;  // offline hosts: when last seen
    bool operator==(const HostBlock&) const = default;
};

// The "Accès forcé" cell.
struct ForcedAccessCell {
    std::string text;
    bool primary = false;  // primary colour when allowed, secondary otherwise
    bool operator==(const ForcedAccessCell&) const = default;
};

namespace HostCells {

// "État", "Poste", "Identité", "Accès forcé", "Agent", "Rattaché".
std::vector<std::string> columnTitles();

HostBlock hostBlock(const HostSummary& host, Date tick);
// The "Identité" cell shows the pin badge, pinned when the host's id is in the set.
bool isPinned(const HostSummary& host, const std::set<std::string>& pinnedHostIDs);
ForcedAccessCell forcedAccess(const HostSummary& host);
// Platform and agent version, each only when not empty, joined by one space.
std::string agent(const HostSummary& host);
// The enrolment date as a medium date without time, or "—"; one formatter serves every
// cell of the process.
std::string enrolled(const HostSummary& host);

}  // namespace HostCells
}  // namespace aidra
