/*
 * Maps the enrolment messages to and from JSON through JSONReader and JSONWriter. Completion and
 * withdrawal share one writer, so a withdrawal is written as host_id followed by the same six
 * completion fields. isAcceptable checks an identity announcement's shape without touching the
 * network.
 */
#include "core/identity/EnrolmentMessages.hpp"

#include "core/crypto/Uuid.hpp"
#include "core/proto/Base64URL.hpp"

namespace aidra {

namespace {
// The six fields shared by the completion and the withdrawal, in their order.
template <class M>
void writeCompletionFields(JSONWriter& w, const M& m) {
    w.put("code", m.code)
        .put("identity", m.identity)
        .put("session_id", m.sessionID)
        .put("name", m.name)
        .put("force_allowed", m.forceAllowed)
        .put("sig", m.sig);
}
}  // namespace

EnrolmentCompletion EnrolmentCompletion::readJSON(const JSONReader& r) {
    return {r.get<std::string>("code"), r.get<std::string>("identity"), r.get<std::string>("session_id"),
            r.get<std::string>("name"), r.get<bool>("force_allowed"),   r.get<std::string>("sig")};
}
void EnrolmentCompletion::writeJSON(JSONWriter& w) const { writeCompletionFields(w, *this); }

EnrolmentWithdrawal EnrolmentWithdrawal::readJSON(const JSONReader& r) {
    return {r.get<std::string>("host_id"), r.get<std::string>("code"),   r.get<std::string>("identity"),
            r.get<std::string>("session_id"), r.get<std::string>("name"), r.get<bool>("force_allowed"),
            r.get<std::string>("sig")};
}
void EnrolmentWithdrawal::writeJSON(JSONWriter& w) const {
    w.put("host_id", hostID);
    writeCompletionFields(w, *this);
}

EnrolmentAcceptance EnrolmentAcceptance::readJSON(const JSONReader& r) {
    // tenant_id and tenant_name may be missing from the answer; host_id and force_allowed are
    // required.
    return {r.get<std::string>("host_id"), r.getOptional<std::string>("tenant_id"),
            r.getOptional<std::string>("tenant_name"), r.get<bool>("force_allowed")};
}
void EnrolmentAcceptance::writeJSON(JSONWriter& w) const {
    w.put("host_id", hostID).put("tenant_id", tenantID).put("tenant_name", tenantName).put("force_allowed", forceAllowed);
}

HostIdentityAnnouncement HostIdentityAnnouncement::readJSON(const JSONReader& r) {
    return {r.get<std::string>("host_id"), r.get<std::string>("identity")};
}
void HostIdentityAnnouncement::writeJSON(JSONWriter& w) const { w.put("host_id", hostID).put("identity", identity); }

bool HostIdentityAnnouncement::isAcceptable() const {
    // 43 unpadded base64url characters are exactly enough for 32 bytes; the length is checked
    // before decoding, and the decoded size is checked as well.
    if (!uuidBytes(hostID) || identity.size() != 43) return false;
    auto key = Base64URL::decode(identity);
    return key && key->size() == 32;
}

}  // namespace aidra
