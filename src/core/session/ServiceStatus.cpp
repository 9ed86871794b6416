/*
 * Maps the availability answer to and from JSON, with both keys optional, and turns a draining
 * flag into a notice.
 */
#include "core/session/ServiceStatus.hpp"

#include "core/l10n/AidraLocalization.hpp"

namespace aidra {

std::optional<std::string> ServiceStatus::maintenanceNotice() const {
    // A missing or null draining flag counts as not draining.
    if (!draining.value_or(false)) return std::nullopt;
    return tr("Une maintenance est préparée. Les interventions en cours peuvent se terminer. Réessayez après le "
              "redémarrage pour une nouvelle demande.");
}

ServiceStatus ServiceStatus::readJSON(const JSONReader& r) {
    return {r.getOptional<bool>("draining"), r.getOptional<std::uint64_t>("drain_remaining_seconds")};
}

void ServiceStatus::writeJSON(JSONWriter& w) const {
    w.put("draining", draining).put("drain_remaining_seconds", drainRemainingSeconds);
}

}  // namespace aidra
