#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/crypto/BillingIdentityProof.hpp"
#include "core/crypto/HostAttestation.hpp"
#include "core/proto/ProtoJSON.hpp"
#include "core/session/DisplayDescriptor.hpp"

namespace aidra {

// A hello field that is present but null: the connection closes.
class HelloNullFieldError : public ProtoJSONError {
public:
    explicit HelloNullFieldError(std::string key);
    // "champ « <key> » nul : présent mais illisible, la connexion se ferme (§5 bis)"
    const std::string& description() const noexcept { return text_; }
    const char* what() const noexcept override { return text_.c_str(); }

private:
    std::string text_;
};

// The host side's clear hello, the first frame on a new relay connection.
struct HelloPayload {
    static constexpr std::int64_t protocolVersion = 1;
    static constexpr const char* platformName = "macos";

    std::int64_t v = protocolVersion;
    std::string platform = platformName;
    std::string agentVersion;
    std::string pubkey;  // base64url, 32-byte X25519 key of this connection
    std::vector<DisplayDescriptor> displays;
    std::optional<std::string> enrolmentCode;  // "enrolment_code", never null
    std::optional<HostAttestation> host;       // never null
    std::optional<BillingIdentityProof> billing;  // never null

    friend bool operator==(const HelloPayload&, const HelloPayload&) = default;

    // What the hello asks for.
    struct Enrolling {
        std::string code;
        friend bool operator==(const Enrolling&, const Enrolling&) = default;
    };
    struct Enrolled {
        HostAttestation attestation;
        friend bool operator==(const Enrolled&, const Enrolled&) = default;
    };
    struct Anonymous {
        friend bool operator==(const Anonymous&, const Anonymous&) = default;
    };
    using Mode = std::variant<Enrolling, Enrolled, Anonymous>;

    // Throws HostError::exclusiveHelloFields when both a code and an attestation are present.
    Mode mode() const;

    // Checks nothing beyond the JSON rules and the null rejection.
    static HelloPayload readJSON(const JSONReader& r);
    void writeJSON(JSONWriter& w) const;
};

}  // namespace aidra
