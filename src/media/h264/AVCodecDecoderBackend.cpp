/*
 * Adapts libavcodec's H.264 decoder to the decoder backend interface. openSession builds a codec
 * context from the avcC record and the configured size, then wraps it in a session. Each decode()
 * copies the sample into a reusable packet, sends it, and drains every picture that is ready into
 * the output callback. invalidate() drains the decoder and frees the context, after which decode()
 * reports an invalid session.
 */
#include "media/h264/AVCodecDecoderBackend.hpp"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
}

namespace aidra {

namespace {

// Pictures are allowed up to the configured size rounded up to whole macroblocks, so an
// in-band parameter set cannot make the library allocate more than the stream declared.
std::int64_t pixelBound(int width, int height) {
    // Rounds each side up to a multiple of 16, so 1920×1080 allows 1920 × 1088 = 2,088,960 pixels.
    auto blocks = [](int v) { return (static_cast<std::int64_t>(v) + 15) / 16 * 16; };
    return blocks(width) * blocks(height);
}

class AVCodecSession final : public VideoDecoderSession {
public:
    // A single packet is reused for every sample; if its allocation failed, decode() returns
    // unwrappable.
    explicit AVCodecSession(AVCodecContext* context) : context_(context), packet_(av_packet_alloc()) {}

    ~AVCodecSession() override {
        av_packet_free(&packet_);
        avcodec_free_context(&context_);
    }

    Result decode(ByteView sample, std::int64_t ptsMicros, const Output& output) override {
        // The context is null once invalidate() has run.
        if (!context_) return {Outcome::invalidSession, AVERROR_EOF};
        // av_new_packet takes an int size, so a sample larger than INT32_MAX is refused before the
        // cast.
        if (!packet_ || sample.size() > static_cast<std::size_t>(INT32_MAX) ||
            av_new_packet(packet_, static_cast<int>(sample.size())) < 0) {
            return {Outcome::unwrappable, 0};
        }
        std::memcpy(packet_->data, sample.data(), sample.size());
        // The pts is in microseconds, matching the pkt_timebase set in openSession.
        packet_->pts = ptsMicros;
        const int sent = avcodec_send_packet(context_, packet_);
        // Releases the packet's buffer so the next sample can allocate a new one.
        av_packet_unref(packet_);
        // AVERROR_EOF means the decoder has already been drained, so the session cannot take more
        // input.
        if (sent == AVERROR_EOF) return {Outcome::invalidSession, sent};
        if (sent < 0) return {Outcome::refused, sent};
        receive(output);
        return {Outcome::accepted, 0};
    }

    void invalidate() override {
        if (!context_) return;
        // A null packet starts draining. The remaining pictures are received with no output and
        // dropped, then avcodec_free_context frees the context and sets it to null.
        if (avcodec_send_packet(context_, nullptr) >= 0) receive(nullptr);
        avcodec_free_context(&context_);
    }

private:
    void receive(const Output& output) {
        for (;;) {
            AVFrame* frame = av_frame_alloc();
            if (!frame) return;
            const int r = avcodec_receive_frame(context_, frame);
            if (r < 0) {
                av_frame_free(&frame);
                // EAGAIN (more input needed) and EOF (fully drained) end the loop quietly; any
                // other error is reported with no picture.
                if (r != AVERROR(EAGAIN) && r != AVERROR_EOF && output) output(r, std::nullopt, 0);
                return;
            }
            // Falls back to the library's best-effort timestamp, and to 0 when neither is known.
            const std::int64_t pts = frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
            // The DecodedFrame takes ownership of the frame, so a new one is allocated on each
            // pass.
            DecodedFrame decoded(frame);
            if (output) output(0, std::move(decoded), pts != AV_NOPTS_VALUE ? pts : 0);
        }
    }

    AVCodecContext* context_;
    AVPacket* packet_;
};

class AVCodecDecoderBackend final : public VideoDecoderBackend {
public:
    explicit AVCodecDecoderBackend(AVCodecOptions options) : options_(options) {}

    std::unique_ptr<VideoDecoderSession> openSession(ByteView avcC, int width, int height,
                                                     std::int32_t& status) override {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        if (!codec) {
            status = AVERROR_DECODER_NOT_FOUND;
            return nullptr;
        }
        AVCodecContext* context = avcodec_alloc_context3(codec);
        if (!context) {
            status = AVERROR(ENOMEM);
            return nullptr;
        }
        // The record is copied into av_mallocz memory with the library's zeroed input padding,
        // because the context frees its extradata when it is freed.
        context->extradata = static_cast<std::uint8_t*>(av_mallocz(avcC.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!context->extradata) {
            avcodec_free_context(&context);
            status = AVERROR(ENOMEM);
            return nullptr;
        }
        std::memcpy(context->extradata, avcC.data(), avcC.size());
        context->extradata_size = static_cast<int>(avcC.size());
        // Low delay with slice threads rather than frame threads lets each sample yield its
        // picture before decode() returns.
        context->flags |= AV_CODEC_FLAG_LOW_DELAY;
        context->thread_type = FF_THREAD_SLICE;
        context->thread_count = options_.threads;
        context->max_pixels = pixelBound(width, height);
        context->pkt_timebase = AVRational{1, 1'000'000};
        const int opened = avcodec_open2(context, codec, nullptr);
        if (opened < 0) {
            avcodec_free_context(&context);
            // Freeing the context also frees the extradata copied above; status carries the
            // library's negative error.
            status = opened;
            return nullptr;
        }
        status = 0;
        return std::make_unique<AVCodecSession>(context);
    }

private:
    AVCodecOptions options_;
};

}  // namespace

std::shared_ptr<VideoDecoderBackend> makeAVCodecDecoderBackend(AVCodecOptions options) {
    return std::make_shared<AVCodecDecoderBackend>(options);
}

}  // namespace aidra
