#pragma once
#include <cstdint>
#include <exception>

namespace aidra {

// Why the composition of all screens failed. The descriptions are fixed French texts.
class MosaicCaptureError : public std::exception {
public:
    enum class Kind : std::uint8_t { pixelBufferPool, pixelBuffer, sampleBuffer, stopped };

    explicit MosaicCaptureError(Kind kind) : kind_(kind) {}
    Kind kind() const noexcept { return kind_; }
    const char* description() const noexcept;
    const char* what() const noexcept override { return description(); }

    friend bool operator==(const MosaicCaptureError& a, const MosaicCaptureError& b) { return a.kind_ == b.kind_; }

private:
    Kind kind_;
};

}  // namespace aidra
