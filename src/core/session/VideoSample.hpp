#pragma once
#include <cstddef>
#include <cstdint>

#include "core/proto/Bytes.hpp"

namespace aidra {

// One H.264 access unit (length-prefixed NAL units) from the host side.
// Wire: pts(8, big-endian) key-frame byte(1) reserved(1) data.
struct VideoSample {
    static constexpr std::size_t headerLength = 10;

    std::uint64_t ptsMicros = 0;
    bool isKeyframe = false;
    Bytes data;

    friend bool operator==(const VideoSample&, const VideoSample&) = default;

    static Bytes encoded(std::uint64_t ptsMicros, bool isKeyframe, ByteView data);
    Bytes encoded() const { return encoded(ptsMicros, isKeyframe, data); }
    // Throws ProtoError::shortFrame below the header length. Only bit 0 of the
    // key-frame byte counts; the reserved byte is not read.
    static VideoSample decode(ByteView payload);
};

}  // namespace aidra
