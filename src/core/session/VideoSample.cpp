/*
 * Builds and parses video frames with a 10-byte header: an 8-byte big-endian timestamp, a
 * key-frame byte, a reserved byte, then the access unit.
 */
#include "core/session/VideoSample.hpp"

#include "core/proto/BE.hpp"
#include "core/proto/ProtoError.hpp"

namespace aidra {

Bytes VideoSample::encoded(std::uint64_t ptsMicros, bool isKeyframe, ByteView data) {
    Bytes out;
    out.reserve(headerLength + data.size());
    BE::append(out, BE::u64(ptsMicros));
    out.push_back(isKeyframe ? 1 : 0);
    // The reserved byte is always written as zero.
    out.push_back(0);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

VideoSample VideoSample::decode(ByteView payload) {
    // A 10-byte payload decodes with empty data; a 9-byte one throws.
    if (payload.size() < headerLength) throw ProtoError::shortFrame();
    return VideoSample{BE::readU64(payload, 0), (payload[8] & 1) != 0,
                       Bytes(payload.begin() + headerLength, payload.end())};
}

}  // namespace aidra
