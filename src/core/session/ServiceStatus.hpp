#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "core/proto/ProtoJSON.hpp"

namespace aidra {

// The service's answer on "/api/availability". Both keys may be missing or null.
struct ServiceStatus {
    std::optional<bool> draining;
    std::optional<std::uint64_t> drainRemainingSeconds;  // kept, not used by the console

    friend bool operator==(const ServiceStatus&, const ServiceStatus&) = default;

    static ServiceStatus make(bool draining, std::optional<std::uint64_t> remainingSeconds) {
        return {draining, remainingSeconds};
    }

    // The translated maintenance notice while the service is draining; none otherwise.
    std::optional<std::string> maintenanceNotice() const;

    static ServiceStatus readJSON(const JSONReader& r);
    void writeJSON(JSONWriter& w) const;
};

}  // namespace aidra
