/*
 * Gives the stored enrolment record its display texts and its JSON form. Host and tenant names
 * pass through HostIdentity::sanitizedName before display, and a missing tenant name shows the
 * fixed placeholder.
 */
#include "core/identity/EnrolmentRecord.hpp"

#include "core/identity/HostIdentity.hpp"

namespace aidra {

std::string EnrolmentRecord::displayName() const { return HostIdentity::sanitizedName(hostName); }

std::string EnrolmentRecord::displayTenant() const {
    return tenantName ? HostIdentity::sanitizedName(*tenantName) : absentTenantName;
}

// Only tenant_id and tenant_name are optional; a stored record missing any other key fails to
// read.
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
