/*
 * Reads and writes the provider record's four JSON keys, cleans its outside texts with
 * sanitizeDisplayText, and vets the base64 logo. logoPNG bounds the text, decodes it, bounds the
 * byte count, then walks the PNG chunk layout with isPlainSmallPNG, whose unchecked reads rely on
 * those bounds.
 */
#include "core/proto/ProviderBrand.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/proto/BE.hpp"
#include "core/proto/Base64.hpp"
#include "core/proto/DisplayText.hpp"

namespace aidra {

namespace {

constexpr std::array<std::uint8_t, 8> pngSignature{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// Compares only four bytes, so the literal's terminator is never compared.
bool isType(ByteView b, std::size_t at, const char (&type)[5]) { return std::memcmp(&b[at], type, 4) == 0; }

// `p` is the chunk start and its data begins at p + 8, so width, height and the five single bytes
// fill the 13 data bytes from p + 8 to p + 20.
bool validHeaderChunk(ByteView b, std::size_t p) {
    const std::uint32_t width = BE::readU32(b, p + 8);
    const std::uint32_t height = BE::readU32(b, p + 12);
    const std::uint8_t bitDepth = b[p + 16], colourType = b[p + 17], compression = b[p + 18],
                       filter = b[p + 19], interlace = b[p + 20];
    return width >= 1 && width <= ProviderBrand::maxLogoSide && height >= 1 && height <= ProviderBrand::maxLogoSide &&
           bitDepth == 8 && (colourType == 2 || colourType == 6) && compression == 0 && filter == 0 &&
           (interlace == 0 || interlace == 1);
}

// Walks the chunks without checking the check values or decompressing anything.
bool isPlainSmallPNG(ByteView b) {
    const std::int64_t n = static_cast<std::int64_t>(b.size());
    // Reads eight bytes unchecked; logoPNG has already refused anything shorter than minLogoBytes.
    if (!std::equal(pngSignature.begin(), pngSignature.end(), b.begin())) return false;
    std::int64_t p = 8;
    bool first = true, sawData = false;
    for (;;) {
        const std::int64_t length = BE::readU32(b, static_cast<std::size_t>(p));
        // Each chunk takes 12 bytes besides its data, so this keeps p + 12 + length within n;
        // signed 64-bit values keep n - 12 - p from wrapping.
        if (length > n - 12 - p) return false;
        const auto at = static_cast<std::size_t>(p);
        for (std::size_t k = 4; k < 8; ++k)
            if (b[at + k] > 0x7F) return false;
        if (first) {
            // At p = 8 a 13-byte IHDR spans bytes 8 to 32, so the next chunk starts at p = 33.
            if (!isType(b, at + 4, "IHDR") || length != 13 || !validHeaderChunk(b, at)) return false;
            first = false;
        } else if (isType(b, at + 4, "IDAT")) {
            sawData = true;
        } else if (isType(b, at + 4, "IEND")) {
            // The file must end exactly after an empty IEND that follows at least one IDAT;
            // trailing bytes fail.
            return length == 0 && sawData && p + 12 == n;
        } else {
            return false;
        }
        p += length + 12;
        // Ensures the next chunk's length and type can be read.
        if (p + 12 > n) return false;
    }
}

}  // namespace

ProviderBrand ProviderBrand::readJSON(const JSONReader& r) {
    return {r.get<std::string>("name"), r.get<std::string>("support_email"), r.get<std::string>("support_url"),
            r.getOptional<std::string>("logo_base64")};
}

void ProviderBrand::writeJSON(JSONWriter& w) const {
    w.put("name", name).put("support_email", supportEmail).put("support_url", supportURL).put("logo_base64", logoBase64);
}

// The sanitiser keeps at most `limit` scalars, so no text it returns has more grapheme
// clusters than the limit: the character cut that follows it is already done.
std::string ProviderBrand::displayName() const { return sanitizeDisplayText(name, nameLimit); }

// Each part is cleaned to its own limit first; an empty part drops out with the separator, so an
// empty e-mail and a URL give the URL alone.
std::string ProviderBrand::contactLine() const {
    const std::string email = sanitizeDisplayText(supportEmail, supportEmailLimit);
    const std::string address = sanitizeDisplayText(supportURL, supportURLLimit);
    if (email.empty()) return address;
    if (address.empty()) return email;
    return email + contactSeparator + address;
}

std::optional<Bytes> ProviderBrand::logoPNG() const {
    // The text bound is checked before decoding, so an oversized string is never decoded.
    if (!logoBase64 || logoBase64->size() > maxLogoTextBytes) return std::nullopt;
    std::optional<Bytes> png = Base64::decode(*logoBase64);
    if (!png || png->size() > maxLogoBytes || png->size() < minLogoBytes) return std::nullopt;
    if (!isPlainSmallPNG(*png)) return std::nullopt;
    return png;
}

}  // namespace aidra
