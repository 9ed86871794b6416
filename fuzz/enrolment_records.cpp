// The enrolment records a host or a console reads from the other end: the service's
// acceptance, the host's identity announcement, and the host's stored enrolment record.
// fuzz-link: aidra_core_identity
#include <cmath>
#include <cstdlib>

#include "FuzzRecord.hpp"
#include "core/identity/EnrolmentMessages.hpp"
#include "core/identity/EnrolmentRecord.hpp"

using namespace aidra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (auto acceptance = fuzz::decodeRecord<EnrolmentAcceptance>(data, size)) fuzz::checkRoundTrip(*acceptance);
    if (auto announcement = fuzz::decodeRecord<HostIdentityAnnouncement>(data, size)) {
        fuzz::checkRoundTrip(*announcement);
        if (announcement->isAcceptable() && announcement->identity.size() != 43) std::abort();
    }
    if (auto record = fuzz::decodeRecord<EnrolmentRecord>(data, size)) {
        // A number too large for a double reads as infinity, which no encoder writes.
        if (std::isfinite(record->enrolledAt)) fuzz::checkRoundTrip(*record);
        if (record->displayName().empty() || record->displayTenant().empty()) std::abort();
    }
    return 0;
}
