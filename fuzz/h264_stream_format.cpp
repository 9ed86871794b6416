// The H.264 stream format from a peer: the avcC record of a media configuration and
// the length-prefixed units of every video sample. The first byte picks the check.
// fuzz-link: aidra_core_video
#include <cstdlib>

#include "core/video/H264.hpp"
#include "core/video/VideoDecoderConfigError.hpp"

using namespace aidra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const ByteView input(data + 1, size - 1);
    const int lengthSize = data[0] % 6;
    const bool valid = H264::isValidLengthPrefixed(input, lengthSize);
    if (valid && (lengthSize < 1 || input.empty())) std::abort();
    if (valid && lengthSize == 4) {
        // A valid run stays valid with one more unit and invalid with one byte less.
        Bytes longer(input.begin(), input.end());
        longer.insert(longer.end(), {0, 0, 0, 1, 0x09});
        if (!H264::isValidLengthPrefixed(longer, 4)) std::abort();
        if (H264::isValidLengthPrefixed(input.first(input.size() - 1), 4)) std::abort();
    }
    try {
        const H264::ParameterSets sets = H264::parseAvcC(input);
        if (sets.sps.empty() || sets.pps.empty()) std::abort();
        // What was parsed builds a record that parses back to the same sets.
        if (const auto rebuilt = H264::avcC(sets.sps, sets.pps, 4)) {
            if (!(H264::parseAvcC(*rebuilt) == sets)) std::abort();
            if (H264::codecString(*rebuilt) != H264::codecString(sets.sps.front())) std::abort();
        } else if (sets.sps.front().size() >= 4) {
            std::abort();
        }
    } catch (const VideoDecoderConfigError&) {
    }
    return 0;
}
