// The media path: a capture and an encoder per start, the media configuration before the
// first video sample of each, display switches and the frames paced, encoded and sent.
#include <cmath>

#include "core/host/AgentRuntime.hpp"
#include "core/proto/Base64URL.hpp"
#include "core/session/MediaConfigPayload.hpp"

namespace aidra {
namespace {

// Returns what() for a std::exception. It returns the fixed fallback text for a null pointer or a
// non-standard exception.
std::string textOf(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return "erreur inconnue";
}

// What a failed send threw, as the error value events carry.
TunnelFault sendFault(const std::exception_ptr& error) {
    // Rethrows to recover the concrete type: tunnel, protocol and JSON errors are kept as they
    // are, while other std::exceptions keep only their message. It is called only from catch
    // blocks with std::current_exception, so error is not null.
    try {
        std::rethrow_exception(error);
    } catch (const TunnelError& e) {
        return e;
    } catch (const ProtoError& e) {
        return e;
    } catch (const ProtoJSONError& e) {
        return e;
    } catch (const std::exception& e) {
        return TunnelFault::Other{e.what()};
    } catch (...) {
    }
    return TunnelFault::Other{"erreur inconnue"};
}

// Pointer injection uses the display's point size and origin, not its pixel size.
PointerGeometry geometryOf(const DisplayInfo& d) { return {d.pointWidth, d.pointHeight, d.originX, d.originY}; }

}  // namespace

// Scales down to maxWidth keeping the aspect ratio, then rounds both sides down to even. For
// example, 2560x1441 with maxWidth 1920 gives height llround(1441*1920/2560) = llround(1080.75) =
// 1081, so the result is 1920x1080. A display narrower than maxWidth keeps its size, so 1281x721
// becomes 1280x720.
FrameSize AgentRuntime::outputSize(const DisplayInfo& display, std::int64_t maxWidth) {
    std::int64_t width = display.pixelWidth, height = display.pixelHeight;
    if (maxWidth < display.pixelWidth) {
        height = std::llround(static_cast<double>(display.pixelHeight) * static_cast<double>(maxWidth) /
                              static_cast<double>(display.pixelWidth));
        width = maxWidth;
    }
    return {width / 2 * 2, height / 2 * 2};
}

void AgentRuntime::startCaptureOrClose() {
    std::optional<MediaUnavailable> unavailable;
    // Each path of startCapture that returns unavailable first fills unavailable, so dereferencing
    // it here is valid.
    if (startCapture(unavailable) == MediaStart::unavailable) tunnel_->close(std::move(*unavailable));
}

AgentRuntime::MediaStart AgentRuntime::startCapture(std::optional<MediaUnavailable>& unavailable) {
    DisplayInfo display;
    std::uint64_t generation;
    std::int64_t fps, bitrate;
    {
        std::lock_guard lk(lock_);
        display = currentDisplay_;
        // Every callback made below captures this generation and compares it with
        // mediaGeneration_. Bumping the generation turns the callbacks of a replaced or stopped
        // capture into no-ops.
        generation = ++mediaGeneration_;
        fps = maxFPS_;
        bitrate = maxBitrate_;
        // A new capture's first frame is not paced against the last one of the capture it
        // replaces: on a still screen it may be the only frame for a long while.
        decimator_ = FrameDecimator(maxFPS_);
    }
    const FrameSize size = outputSize(display, maxWidth_);
    stats_->start();

    // Callbacks hold only a weak_ptr, so the encoder and capture never keep the runtime alive;
    // once it is gone they do nothing.
    std::weak_ptr<AgentRuntime> weak = weak_from_this();
    std::shared_ptr<H264Encoder> encoder;
    try {
        encoder = makeEncoder_({size.width, size.height, bitrate, fps},
                               [weak, generation, display, size](const EncodedSample& sample) {
                                   if (auto self = weak.lock()) self->handleEncodedSample(generation, sample, display, size);
                               });
        // A null factory result is treated like a throw, so both become a MediaUnavailable of kind
        // encoder.
        if (!encoder) throw std::runtime_error("aucun encodeur");
    } catch (...) {
        unavailable.emplace(MediaUnavailable::Kind::encoder, textOf(std::current_exception()));
        return MediaStart::unavailable;
    }
    // Encoder failures go through mediaFailed, which closes the tunnel only while this generation
    // is still current.
    encoder->setOnFailure([weak, generation](const EncoderError& e) {
        if (auto self = weak.lock()) self->mediaFailed(generation, {MediaUnavailable::Kind::format, e.description()});
    });
    // Oversize samples are counted as dropped and reported with the bitrate the encoder passes
    // along; this callback has no generation check.
    encoder->setOnOversizeSample([weak](std::size_t bytes, std::int64_t newBitrate) {
        auto self = weak.lock();
        if (!self) return;
        self->stats_->recordDropped(1);
        self->present(events::OversizeSampleDropped{static_cast<std::int64_t>(bytes), newBitrate});
    });
    // Refused encoder properties are reported but do not stop the start.
    if (auto refused = encoder->rejectedProperties(); !refused.empty())
        present(events::EncoderPropertiesRejected{std::move(refused)});

    MediaCapture::SampleHandler onSample = [weak, generation](const CapturedFrame& frame) {
        if (auto self = weak.lock()) self->handleCapturedSample(generation, frame);
    };
    MediaCapture::FailureHandler onFailure = [weak, generation](std::exception_ptr error) {
        if (auto self = weak.lock())
            self->mediaFailed(generation, {MediaUnavailable::Kind::capture, textOf(error)});
    };
    std::shared_ptr<MediaCapture> capture;
    try {
        // The virtual all-screens id with a layout uses the mosaic factory over every known
        // display; any other display is captured alone at the computed output size.
        if (display.id == MosaicLayout::virtualDisplayID && mosaicLayout_)
            capture = makeMosaic_(*mosaicLayout_, displays_, fps, std::move(onSample), std::move(onFailure));
        else
            capture = makeCapture_(display, CaptureOptions{fps, size.width, size.height, true, 5}, std::move(onSample),
                                   std::move(onFailure));
        if (!capture) throw std::runtime_error("aucune capture");
    } catch (...) {
        // On capture failure the encoder already built is closed so it does not outlive the failed
        // start.
        encoder->close();
        unavailable.emplace(MediaUnavailable::Kind::capture, textOf(std::current_exception()));
        return MediaStart::unavailable;
    }
    injector_->setGeometry(geometryOf(display));

    bool current;
    std::shared_ptr<MediaCapture> oldCapture;
    std::shared_ptr<H264Encoder> oldEncoder;
    {
        std::lock_guard lk(lock_);
        // A stop since this start began (the session ended meanwhile) keeps it from running.
        current = generation == mediaGeneration_;
        // Only a start that is still current installs its pair. It clears mediaConfigSent_ so the
        // next encoded sample first sends a fresh media config.
        if (current) {
            oldCapture = std::exchange(capture_, capture);
            oldEncoder = std::exchange(encoder_, encoder);
            mediaConfigSent_ = false;
        }
    }
    if (oldEncoder) oldEncoder->close();
    // The old capture's stop is posted to tasks_ rather than called here; the old encoder is
    // closed inline.
    if (oldCapture) tasks_->post([oldCapture] { oldCapture->stop(); });
    // A superseded start closes its own encoder and still returns started, so startCaptureOrClose
    // does not close the tunnel for it.
    if (!current) {
        encoder->close();
        return MediaStart::started;
    }
    // Start completion either fails through mediaFailed with the generation check, or reports
    // CaptureStarted with the display name and output size.
    capture->start([weak, generation, name = display.name, size](std::exception_ptr error) {
        auto self = weak.lock();
        if (!self) return;
        if (error) self->mediaFailed(generation, {MediaUnavailable::Kind::capture, textOf(error)});
        else self->present(events::CaptureStarted{name, size.width, size.height});
    });
    return MediaStart::started;
}

// Bumping the generation invalidates every pending callback. The capture and encoder are moved out
// under the lock and shut down outside it, the capture's stop being posted to tasks_.
void AgentRuntime::stopCapture() {
    stats_->stop();
    std::shared_ptr<MediaCapture> capture;
    std::shared_ptr<H264Encoder> encoder;
    {
        std::lock_guard lk(lock_);
        ++mediaGeneration_;
        capture = std::move(capture_);
        encoder = std::move(encoder_);
    }
    if (encoder) encoder->close();
    if (capture) tasks_->post([capture] { capture->stop(); });
}

// An unknown id is reported and the current capture keeps running. Otherwise the capture is
// stopped, the display replaced and capture restarted; a failed restart closes the tunnel.
void AgentRuntime::switchDisplay(std::int64_t id) {
    const auto target = displayFor(id);
    if (!target) {
        present(events::UnknownDisplay{id});
        return;
    }
    present(events::DisplayChanged{target->name});
    stopCapture();
    {
        std::lock_guard lk(lock_);
        currentDisplay_ = *target;
    }
    startCaptureOrClose();
}

void AgentRuntime::mediaFailed(std::uint64_t generation, MediaUnavailable error) {
    {
        std::lock_guard lk(lock_);
        if (generation != mediaGeneration_) return;  // a replaced or stopped capture
    }
    // Only a failure from the current generation closes the tunnel, carrying the failure's kind
    // and text.
    tunnel_->close(std::move(error));
}

void AgentRuntime::handleCapturedSample(std::uint64_t generation, const CapturedFrame& frame) {
    std::optional<FrameDecimator::Seconds> time;
    // A frame without a timestamp passes nullopt to the decimator; otherwise it is converted to
    // the decimator's Seconds duration.
    if (frame.pts) time = std::chrono::duration_cast<FrameDecimator::Seconds>(*frame.pts);
    std::shared_ptr<H264Encoder> encoder;
    std::shared_ptr<MediaCapture> refused;
    {
        std::lock_guard lk(lock_);
        // A late frame of a replaced capture has another size: it never reaches the new encoder.
        if (generation != mediaGeneration_) return;
        // The capture is kept only to call refresh outside the lock when pacing refuses the frame.
        if (!decimator_.accept(time)) {
            refused = capture_;
        } else {
            // framesAccepted_ counts frames that passed pacing, including those skipped below for
            // a missing encoder or image.
            ++framesAccepted_;
            encoder = encoder_;
        }
    }
    if (refused) {
        // Too soon after the last frame (the technician asked for fewer a second): its change
        // comes with the capture's next read, even if the screen then stays still.
        refused->refresh();
        return;
    }
    if (!encoder || !frame.hasImage()) return;
    try {
        // An encoding error drops only this frame; the session goes on.
        encoder->encode(frame);
    } catch (const EncoderError& e) {
        stats_->recordDropped(1);
        present(events::EncodingFailed{e});
    }
}

void AgentRuntime::handleEncodedSample(std::uint64_t generation, const EncodedSample& sample,
                                       const DisplayInfo& display, FrameSize size) {
    std::shared_ptr<H264Encoder> encoder;
    bool configSent;
    {
        std::lock_guard lk(lock_);
        if (generation != mediaGeneration_) return;
        encoder = encoder_;
        configSent = mediaConfigSent_;
    }
    // Before a media config has been sent for this start, samples are dropped until the encoder
    // can supply its avcc.
    if (!configSent) {
        const auto avcc = encoder ? encoder->avcc() : std::nullopt;
        if (!avcc) {
            stats_->recordDropped(1);
            return;
        }
        // The codec string falls back to defaultCodec. Scale and id come from the display captured
        // when this encoder was made, and the avcc bytes are base64url-encoded.
        const MediaConfigPayload config{encoder->codecString().value_or(MediaConfigPayload::defaultCodec), size.width,
                                        size.height, display.scale, display.id, Base64URL::encode(*avcc)};
        try {
            tunnel_->sendJSON(MsgType::mediaConfig, config);
        } catch (...) {
            // mediaConfigSent_ stays false on a failed send, so the next sample tries the config
            // again.
            present(events::MediaConfigFailed{sendFault(std::current_exception())});
            stats_->recordDropped(1);
            return;
        }
        {
            std::lock_guard lk(lock_);
            // Set only after a successful send, so no video sample is sent before its media
            // config.
            mediaConfigSent_ = true;
        }
        present(events::MediaConfigSent{config.codec, static_cast<std::int64_t>(avcc->size())});
    }
    const Bytes payload = VideoSample::encoded(sample.ptsMicros, sample.isKeyframe, sample.data);
    bool queued;
    try {
        // Video uses the non-blocking send. A thrown error is reported as VideoSendFailed, while a
        // false return is only counted as a drop.
        queued = tunnel_->trySendSecure(MsgType::video, 0, payload);
    } catch (...) {
        stats_->recordDropped(1);
        present(events::VideoSendFailed{sendFault(std::current_exception())});
        return;
    }
    if (!queued) {
        stats_->recordDropped(1);  // back-pressure or a closing tunnel
        return;
    }
    // The recorded size is the framed payload from VideoSample::encoded, not the raw sample data.
    stats_->recordFrame(static_cast<std::int64_t>(payload.size()));
}

}  // namespace aidra
