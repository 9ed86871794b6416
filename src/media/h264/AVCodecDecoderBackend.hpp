#pragma once
#include <memory>

#include "media/h264/VideoDecoderBackend.hpp"

namespace aidra {

struct AVCodecOptions {
    int threads = 0;  // slice threads; 0: one per core
};

// libavcodec's H.264 decoder in low-delay mode with slice threads: every sample gives
// its picture before decode() returns, on the decoder's queue. The stream's avcC is the
// extradata; pictures larger than the configured size are refused.
std::shared_ptr<VideoDecoderBackend> makeAVCodecDecoderBackend(AVCodecOptions options = {});

}  // namespace aidra
