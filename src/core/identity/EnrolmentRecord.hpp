/*
 * Declares the record the host keeps about its enrolment and EnrolmentState, which is either not
 * enrolled or enrolled with one record. The private constructor leaves the two factories as the
 * only way to build a state, and equality compares every field of the record.
 */
#pragma once
#include <chrono>
#include <optional>
#include <string>

#include "core/proto/ProtoJSON.hpp"

namespace aidra {

// What the host stores about its enrolment, beside its identity key.
struct EnrolmentRecord {
    static constexpr const char* absentTenantName = "(entreprise non communiquée)";

    std::string hostID;
    std::optional<std::string> tenantID;
    std::optional<std::string> tenantName;
    std::string hostName;
    double enrolledAt = 0;  // seconds since 2001-01-01 UTC (ReferenceDate)
    bool forceAllowed = false;
    std::string pubkey;  // base64url of the 32-byte identity public key

    friend bool operator==(const EnrolmentRecord&, const EnrolmentRecord&) = default;

    std::string displayName() const;
    std::string displayTenant() const;

    static EnrolmentRecord readJSON(const JSONReader& r);
    void writeJSON(JSONWriter& w) const;
};

// isEnrolled() is true exactly when a record is held, so callers can read record() once they have
// checked it.
class EnrolmentState {
public:
    static EnrolmentState notEnrolled() { return EnrolmentState(std::nullopt); }
    static EnrolmentState enrolled(EnrolmentRecord record) { return EnrolmentState(std::move(record)); }

    bool isEnrolled() const { return record_.has_value(); }
    const std::optional<EnrolmentRecord>& record() const { return record_; }

    friend bool operator==(const EnrolmentState&, const EnrolmentState&) = default;

private:
    explicit EnrolmentState(std::optional<EnrolmentRecord> record) : record_(std::move(record)) {}
    std::optional<EnrolmentRecord> record_;
};

}  // namespace aidra
