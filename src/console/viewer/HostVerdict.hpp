#pragma once
#include <cstdint>
#include <string>

namespace aidra {

// The outcome of checking the host's attestation against the key pinned on this
// console. divergent and invalid stop the session before anything is shared.
class HostVerdict {
public:
    enum class Case : std::uint8_t {
        verified,   // valid for this session, signed by the pinned key
        unknown,    // valid for this session, nothing pinned for this host
        absent,     // no attestation and nothing pinned
        divergent,  // valid for this session, signed by another key than the pinned one
        invalid,    // cannot be accepted; reason() says why (translated)
    };

    static HostVerdict verified() { return HostVerdict(Case::verified, {}); }
    static HostVerdict unknown() { return HostVerdict(Case::unknown, {}); }
    static HostVerdict absent() { return HostVerdict(Case::absent, {}); }
    static HostVerdict divergent() { return HostVerdict(Case::divergent, {}); }
    static HostVerdict invalid(std::string reason) { return HostVerdict(Case::invalid, std::move(reason)); }

    Case kind() const noexcept { return case_; }
    // The reason of invalid; empty for the other cases.
    const std::string& reason() const noexcept { return reason_; }

    // divergent and invalid: the session stops.
    bool isRefusal() const noexcept { return case_ == Case::divergent || case_ == Case::invalid; }
    // Everything but verified: the four words must be compared.
    bool isUnverified() const noexcept { return case_ != Case::verified; }

    // The case name for the journal: "verified", "unknown", "absent", "divergent",
    // or invalid("<reason>").
    std::string journalName() const;

    friend bool operator==(const HostVerdict&, const HostVerdict&) = default;

private:
    HostVerdict(Case c, std::string reason) : case_(c), reason_(std::move(reason)) {}

    Case case_;
    std::string reason_;
};

}  // namespace aidra
