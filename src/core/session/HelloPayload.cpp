/*
 * Reads and writes the host's opening hello as JSON and works out what it asks for. readJSON
 * requires the five plain keys. It reads the three optional ones through nullRejecting, so an
 * explicit null there throws HelloNullFieldError instead of reading as absent. mode() then picks
 * Enrolling, Enrolled or Anonymous from the code and the attestation.
 */
#include "core/session/HelloPayload.hpp"

#include "core/crypto/HostError.hpp"

namespace aidra {

namespace {

// Tells a key that is present but null apart from a missing key. The first throws with the
// reader's full path to the key; the second yields an empty optional through getOptional.
template <class T>
std::optional<T> nullRejecting(const JSONReader& r, std::string_view key) {
    if (r.isNull(key)) throw HelloNullFieldError(r.path(key));
    return r.getOptional<T>(key);
}

}  // namespace

HelloNullFieldError::HelloNullFieldError(std::string key)
    : ProtoJSONError(key, Reason::null, "présent mais illisible, la connexion se ferme (§5 bis)"),
      text_("champ « " + key + " » nul : présent mais illisible, la connexion se ferme (§5 bis)") {}

HelloPayload::Mode HelloPayload::mode() const {
    if (enrolmentCode && host) throw HostError::exclusiveHelloFields();
    if (enrolmentCode) return Enrolling{*enrolmentCode};
    if (host) return Enrolled{*host};
    return Anonymous{};
}

HelloPayload HelloPayload::readJSON(const JSONReader& r) {
    HelloPayload h;
    h.v = r.get<std::int64_t>("v");
    h.platform = r.get<std::string>("platform");
    h.agentVersion = r.get<std::string>("agent_version");
    h.pubkey = r.get<std::string>("pubkey");
    h.displays = r.get<std::vector<DisplayDescriptor>>("displays");
    h.enrolmentCode = nullRejecting<std::string>(r, "enrolment_code");
    h.host = nullRejecting<HostAttestation>(r, "host");
    h.billing = nullRejecting<BillingIdentityProof>(r, "billing");
    return h;
}

void HelloPayload::writeJSON(JSONWriter& w) const {
    w.put("v", v)
        .put("platform", platform)
        .put("pubkey", pubkey)
        .put("displays", displays)
        .put("host", host)
        .put("billing", billing)
        .put("agent_version", agentVersion)
        .put("enrolment_code", enrolmentCode);
}

}  // namespace aidra
