// The console's decoder fed a peer's samples after a valid configuration: libavcodec
// behind our decoder, and the conversion of every picture that comes out. The input is
// a run of records: a flags byte (bit 0: key frame), a 16-bit big-endian length, the
// sample's bytes.
// fuzz-link: aidra_media_h264 aidra_core_dispatch
#include <cstdlib>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "core/dispatch/ManualExecutor.hpp"
#include "core/proto/Base64URL.hpp"
#include "media/h264/AVCodecDecoderBackend.hpp"
#include "media/h264/VideoDecoder.hpp"

using namespace aidra;

namespace {

// The stream description of a 64 × 64 x264 stream (Main profile), as the host announces it.
const Bytes kAvcC{0x01, 0x4D, 0x40, 0x0D, 0xFF, 0xE1, 0x00, 0x18, 0x67, 0x4D, 0x40, 0x0D, 0xDA,
                  0x10, 0x9A, 0x6A, 0x02, 0x1A, 0x0C, 0x80, 0x00, 0x00, 0x03, 0x00, 0x80, 0x00,
                  0x00, 0x1E, 0x47, 0x8A, 0x15, 0x50, 0x01, 0x00, 0x04, 0x68, 0xEF, 0x3C, 0x80};
constexpr int kSize = 64;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto backend = makeAVCodecDecoderBackend({1});
    auto ex = std::make_shared<ManualExecutor>();
    auto decoder = VideoDecoder::make(ex, backend);
    std::vector<std::uint8_t> bgra(kSize * kSize * 4), small(16 * 16 * 4);
    std::int64_t frames = 0;
    decoder->onFrame = [&](const DecodedFrame& frame, std::chrono::microseconds) {
        ++frames;
        // Pictures never exceed the configured size, whatever the samples say.
        if (frame.width() > kSize || frame.height() > kSize) std::abort();
        if (frame.width() == kSize && frame.height() == kSize) (void)frame.toBGRA(bgra.data(), kSize * 4);
        (void)frame.toBGRA(small.data(), 16 * 4, 16, 16);
    };
    bool configured = false;
    ex->post([&] {
        decoder->configure({"avc1.4D400D", kSize, kSize, 1, 0, Base64URL::encode(kAvcC)});
        configured = true;
    });
    ex->runUntilIdle();
    if (!configured) std::abort();

    std::size_t offset = 0;
    std::int64_t samples = 0;
    while (size - offset >= 3) {
        const bool key = (data[offset] & 1) != 0;
        const std::size_t length = (std::size_t{data[offset + 1]} << 8) | data[offset + 2];
        offset += 3;
        const std::size_t take = std::min(length, size - offset);
        decoder->decode(VideoSample{static_cast<std::uint64_t>(samples) * 33'333, key,
                                    Bytes(data + offset, data + offset + take)});
        offset += take;
        ++samples;
        ex->runUntilIdle();
    }
    const auto counters = decoder->counters();
    if (counters.decoded != frames || counters.decoded > samples) std::abort();
    return 0;
}
