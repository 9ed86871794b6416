#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "core/proto/Bytes.hpp"
#include "core/proto/ProtoJSON.hpp"

namespace aidra {

// The host side's video configuration, sent before the first sample of every capture.
struct MediaConfigPayload {
    static constexpr const char* defaultCodec = "avc1.4D0028";

    std::string codec;  // RFC 6381
    std::int64_t width = 0;
    std::int64_t height = 0;
    double scale = 1;
    std::int64_t display = 0;  // DisplayDescriptor id
    std::string avcc;          // base64url of the avcC box body

    friend bool operator==(const MediaConfigPayload&, const MediaConfigPayload&) = default;

    static MediaConfigPayload readJSON(const JSONReader& r);
    void writeJSON(JSONWriter& w) const;

    // The decoder configuration record; none when avcc is not base64url.
    std::optional<Bytes> avccBytes() const;
};

}  // namespace aidra
