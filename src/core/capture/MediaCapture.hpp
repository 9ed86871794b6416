#pragma once
#include <exception>
#include <functional>
#include <memory>

#include "core/capture/CaptureOptions.hpp"
#include "core/video/CapturedFrame.hpp"
#include "core/capture/DisplayInfo.hpp"

namespace aidra {

// An image source that a session drives: one display, or all of them composed.
class MediaCapture {
public:
    // Receives every delivered frame, on the source's executor.
    using SampleHandler = std::function<void(const CapturedFrame&)>;
    // Receives the failure of a running source, once; the source delivers nothing afterwards.
    using FailureHandler = std::function<void(std::exception_ptr error)>;
    // Null once the source delivers, else why it could not start.
    using StartCompletion = std::function<void(std::exception_ptr error)>;

    virtual ~MediaCapture() = default;
    // Starts delivering frames; `done` runs once, on a thread of the source's choosing.
    // A start while one starts or runs is refused (CaptureError::alreadyStarted); a start
    // overtaken by stop() ends with CaptureError::stoppedWhileStarting and leaves nothing running.
    virtual void start(StartCompletion done) = 0;
    // Stops delivering. Once it returns no frame is delivered any more: it waits for a
    // delivery in progress, so the caller must not hold a lock that the sample handler takes.
    // Called from the sample handler itself, the frame being handled is the last. Never
    // fails; on a source that never started it stops nothing.
    virtual void stop() = 0;
    // Delivers the screen as it is once more at the next occasion, changed or not: for a
    // frame the receiver could not take, whose change would else wait for the next one.
    virtual void refresh() = 0;
};

// Makes the capture of one display; the platform's capture, or a fake in tests.
using CaptureFactory = std::function<std::shared_ptr<MediaCapture>(
    const DisplayInfo& display, const CaptureOptions& options, MediaCapture::SampleHandler onSample,
    MediaCapture::FailureHandler onFailure)>;

}  // namespace aidra
