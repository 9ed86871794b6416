#pragma once
// The H.264 stream format both ends speak: samples are runs of NAL units each preceded
// by a big-endian length, and the stream is described once by an AVC decoder
// configuration record (avcC) and an RFC 6381 codec string.
#include <optional>
#include <string>
#include <vector>

#include "core/proto/Bytes.hpp"

namespace aidra {

class EncoderError;

namespace H264 {

// The length size of every stream the host sends.
inline constexpr int streamLengthSize = 4;

// True when `data` is a non-empty run of units, each a non-zero big-endian length of
// `lengthSize` (1 to 4) bytes followed by that many bytes, the last ending exactly at
// the end. The units themselves are not looked at.
bool isValidLengthPrefixed(ByteView data, int lengthSize);

// The avcC record of the parameter sets, in the order given. None unless there are 1 to
// 31 sequence parameter sets, the first at least 4 bytes long, at most 255 picture
// parameter sets, each set at most 65,535 bytes, and a length size of 1 to 4.
std::optional<Bytes> avcC(const std::vector<Bytes>& sps, const std::vector<Bytes>& pps, int nalLengthSize);

// "avc1." and bytes 1 to 3 (profile, compatibility, level) in upper-case hex; none below
// 4 bytes. Bytes 1 to 3 of a sequence parameter set and of its avcC record are the same.
std::optional<std::string> codecString(ByteView avcCOrSps);

struct ParameterSets {
    std::vector<Bytes> sps;
    std::vector<Bytes> pps;

    friend bool operator==(const ParameterSets&, const ParameterSets&) = default;
};

// Reads an avcC record as the decoder takes it: more than 6 bytes, version 1, length
// size 4, then the sequence and picture parameter sets, both lists non-empty, every set
// non-empty and inside the record; bytes after the last set are ignored. Throws
// VideoDecoderConfigError (unreadableAVCC or unsupportedNALLength).
ParameterSets parseAvcC(ByteView record);

struct StreamDescription {
    Bytes avcC;
    std::optional<std::string> codecString;
};

// The description of an encoder's stream from its NAL length size, its parameter sets
// (the sequence parameter set first) and the avcC record it carries, if any. Throws
// EncoderError (unsupportedNALLengthSize, avccUnavailable).
StreamDescription decoderConfiguration(int nalLengthSize, const std::vector<Bytes>& parameterSets,
                                       const std::optional<Bytes>& carriedAvcC);

}  // namespace H264
}  // namespace aidra
