// Frame decoding: every input either decodes or throws ProtoError; a decoded frame
// encodes back to the input with the reserved bytes zeroed.
// fuzz-link: aidra_core_proto
#include <cstdlib>

#include "core/proto/Frame.hpp"
#include "core/proto/ProtoError.hpp"

using namespace aidra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView input(data, size);
    Frame frame;
    try {
        frame = Frame::decode(input);
    } catch (const ProtoError&) {
        return 0;
    }
    Bytes expected(input.begin(), input.end());
    expected[2] = expected[3] = 0;
    if (frame.encoded() != expected || frame.payload.size() > Frame::maxPayload) std::abort();
    return 0;
}
