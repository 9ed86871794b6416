#include "core/identity/EnrolmentRecord.hpp"

#include "core/identity/HostIdentity.hpp"

namespace aidra {

double ReferenceDate::fromTimePoint(std::chrono::system_clock::time_point t) {
    // Whole nanoseconds first, so that a date with a short fraction stays exact.
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count() -
                    static_cast<std::int64_t>(unixOffset) * 1'000'000'000;
    return static_cast<double>(ns) / 1e9;
}

std::chrono::system_clock::time_point ReferenceDate::toTimePoint(double sinceReference) {
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::duration<double>(sinceReference + unixOffset)));
}

std::string EnrolmentRecord::displayName() const { return HostIdentity::sanitizedName(hostName); }

std::string EnrolmentRecord::displayTenant() const {
    return tenantName ? HostIdentity::sanitizedName(*tenantName) : absentTenantName;
}

EnrolmentRecord EnrolmentRecord::readJSON(const JSONReader& r) {
    return {r.get<std::string>("host_id"),        r.getOptional<std::string>("tenant_id"),
            r.getOptional<std::string>("tenant_name"), r.get<std::string>("host_name"),
            r.get<double>("enrolled_at"),         r.get<bool>("force_allowed"),
            r.get<std::string>("pubkey")};
}

void EnrolmentRecord::writeJSON(JSONWriter& w) const {
    w.put("host_id", hostID)
        .put("tenant_id", tenantID)
        .put("tenant_name", tenantName)
        .put("host_name", hostName)
        .put("enrolled_at", enrolledAt)
        .put("force_allowed", forceAllowed)
        .put("pubkey", pubkey);
}

}  // namespace aidra
