#pragma once
#include <cstddef>
#include <string_view>

#include "core/proto/Bytes.hpp"

// Domain-separation constants of protocol version 1. Every party (console, host side,
// development service) takes them from here; a changed byte breaks interoperability.
namespace aidra::DomainSeparation {

// HKDF info strings: plain ASCII, no terminator.
inline constexpr std::string_view agentToViewerKeyLabel = "aidra-e2e-v1 aesgcm agent-to-viewer";
inline constexpr std::string_view viewerToAgentKeyLabel = "aidra-e2e-v1 aesgcm viewer-to-agent";
inline constexpr std::string_view fingerprintLabel = "aidra-e2e-v1 fingerprint-6b";

// Transcript and message prefixes: ASCII with the terminating NUL included in the signed bytes.
inline constexpr std::string_view attestationContext{"aidra-e2e-v1 attestation-binding\0", 33};
inline constexpr std::string_view enrolmentContext{"aidra-e2e-v1 enrolment-binding\0", 31};
inline constexpr std::string_view billingLabel{"aidra-e2e-v1 bill-proof\0", 24};

static_assert(agentToViewerKeyLabel.size() == 35);
static_assert(viewerToAgentKeyLabel.size() == 35);
static_assert(fingerprintLabel.size() == 27);
static_assert(attestationContext.size() == 33 && attestationContext.back() == '\0');
static_assert(enrolmentContext.size() == 31 && enrolmentContext.back() == '\0');
static_assert(billingLabel.size() == 24 && billingLabel.back() == '\0');

consteval bool asciiText(std::string_view s, bool terminated) {
    const std::size_t textLength = terminated ? s.size() - 1 : s.size();
    for (std::size_t i = 0; i < textLength; ++i)
        if (s[i] < 0x20 || s[i] > 0x7E) return false;
    return true;
}
static_assert(asciiText(agentToViewerKeyLabel, false) && asciiText(viewerToAgentKeyLabel, false) &&
              asciiText(fingerprintLabel, false));
static_assert(asciiText(attestationContext, true) && asciiText(enrolmentContext, true) &&
              asciiText(billingLabel, true));
static_assert(agentToViewerKeyLabel != viewerToAgentKeyLabel);

inline ByteView bytes(std::string_view constant) {
    return {reinterpret_cast<const std::uint8_t*>(constant.data()), constant.size()};
}

}  // namespace aidra::DomainSeparation
