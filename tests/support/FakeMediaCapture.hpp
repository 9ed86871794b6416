#pragma once
// Test support: an image source the test drives: it hands frames over when told, and its
// start completes when the test says so (at once unless `holdStart`).
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "core/capture/FramePool.hpp"
#include "core/capture/MediaCapture.hpp"

namespace aidra::testing {

class FakeMediaCapture final : public MediaCapture {
public:
    DisplayInfo display;
    CaptureOptions options;
    SampleHandler onSample;
    FailureHandler onFailure;
    bool holdStart = false;
    std::exception_ptr startError;
    int starts = 0;
    int stops = 0;
    int refreshes = 0;
    bool running = false;
    std::optional<StartCompletion> pendingStart;

    void start(StartCompletion done) override {
        ++starts;
        if (holdStart) {
            pendingStart = std::move(done);
            return;
        }
        finish(std::move(done));
    }
    void completeStart() {
        auto done = std::move(*pendingStart);
        pendingStart.reset();
        finish(std::move(done));
    }
    void stop() override {
        ++stops;
        running = false;
    }
    void refresh() override { ++refreshes; }
    // Delivers a frame filled with one colour (0xAARRGGBB) at the asked output size.
    void deliver(std::uint32_t argb, std::optional<std::chrono::nanoseconds> pts = std::nullopt) {
        const auto w = static_cast<std::int32_t>(options.width.value_or(display.pixelWidth));
        const auto h = static_cast<std::int32_t>(options.height.value_or(display.pixelHeight));
        FramePool pool(w, h, 1);
        auto buffer = pool.acquire();
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x) {
                auto* p = buffer->pixels.get() + y * pool.stride() + x * 4;
                p[0] = argb & 0xFF;
                p[1] = (argb >> 8) & 0xFF;
                p[2] = (argb >> 16) & 0xFF;
                p[3] = argb >> 24;
            }
        onSample(CapturedFrame{buffer->pixels, w, h, pool.stride(), pts, std::nullopt});
    }

private:
    void finish(StartCompletion done) {
        running = !startError;
        done(startError);
    }
};

// Makes FakeMediaCaptures and keeps them for the test, in the order made.
struct FakeCaptureFactory {
    std::shared_ptr<std::vector<std::shared_ptr<FakeMediaCapture>>> made =
        std::make_shared<std::vector<std::shared_ptr<FakeMediaCapture>>>();

    CaptureFactory factory() {
        return [made = made](const DisplayInfo& d, const CaptureOptions& o, MediaCapture::SampleHandler s,
                             MediaCapture::FailureHandler f) -> std::shared_ptr<MediaCapture> {
            auto c = std::make_shared<FakeMediaCapture>();
            c->display = d;
            c->options = o;
            c->onSample = std::move(s);
            c->onFailure = std::move(f);
            made->push_back(c);
            return c;
        };
    }
    FakeMediaCapture& operator[](std::size_t i) { return *(*made)[i]; }
};

}  // namespace aidra::testing
