#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/proto/Bytes.hpp"
#include "media/h264/DecodedFrame.hpp"

namespace aidra {

// One open decoding session of the H.264 library behind VideoDecoder. Used from the
// decoder's queue only.
class VideoDecoderSession {
public:
    enum class Outcome : std::uint8_t {
        accepted,        // handed to the decoder
        unwrappable,     // the sample could not be put into the library's buffer
        invalidSession,  // the session can take no more input and must be rebuilt
        refused,         // the library refused the sample (status)
    };
    struct Result {
        Outcome outcome = Outcome::accepted;
        std::int32_t status = 0;
    };
    // Called for each picture that comes out (status 0) or each picture that failed
    // (negative status, no frame), on the thread the library delivers on.
    using Output = std::function<void(std::int32_t status, std::optional<DecodedFrame> frame, std::int64_t ptsMicros)>;

    virtual ~VideoDecoderSession() = default;
    // Copies the sample once into the library's buffer and decodes it.
    virtual Result decode(ByteView sample, std::int64_t ptsMicros, const Output& output) = 0;
    // Waits for pictures in flight and ends the session.
    virtual void invalidate() = 0;
};

class VideoDecoderBackend {
public:
    virtual ~VideoDecoderBackend() = default;
    // A session for the stream described by `avcC` (length size 4), whose pictures are
    // at most width × height. None with the library's negative status when it refuses.
    virtual std::unique_ptr<VideoDecoderSession> openSession(ByteView avcC, int width, int height,
                                                             std::int32_t& status) = 0;
};

}  // namespace aidra
