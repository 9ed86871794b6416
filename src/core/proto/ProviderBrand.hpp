#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/proto/Bytes.hpp"
#include "core/proto/ProtoJSON.hpp"

namespace aidra {

// The support provider that the relay declares in a peer announcement. Everything in it
// comes from outside: show it only through the helpers below.
struct ProviderBrand {
    static constexpr std::int64_t nameLimit = 120;
    static constexpr std::int64_t supportEmailLimit = 254;
    static constexpr std::int64_t supportURLLimit = 2048;
    static constexpr std::size_t maxLogoTextBytes = 43'692;  // base64 length of 32,768 bytes
    static constexpr std::size_t minLogoBytes = 45;
    static constexpr std::size_t maxLogoBytes = 32'768;
    static constexpr std::uint32_t maxLogoSide = 256;
    static constexpr const char* contactSeparator = " \u00B7 ";

    std::string name;
    std::string supportEmail;
    std::string supportURL;
    // A PNG file in standard base64 with padding (not base64url).
    std::optional<std::string> logoBase64;

    friend bool operator==(const ProviderBrand&, const ProviderBrand&) = default;

    // "name", "support_email", "support_url", "logo_base64" (left out when none).
    static ProviderBrand readJSON(const JSONReader& r);
    void writeJSON(JSONWriter& w) const;

    // The cleaned name (at most 120 scalars); may be empty.
    std::string displayName() const;
    // Cleaned e-mail and address, the non-empty ones joined with " · "; may be empty.
    std::string contactLine() const;
    // The logo's bytes when it is a small, plain truecolour PNG (only IHDR, IDAT and IEND
    // chunks, at most 256 by 256); none otherwise. The image itself is not decoded.
    std::optional<Bytes> logoPNG() const;
};

}  // namespace aidra
