#pragma once
#include <cstdint>
#include <exception>
#include <string>

namespace aidra {

// Why the host's H.264 encoder could not start, encode a frame or describe its stream.
// The descriptions are French technical texts for journals and are not translated.
class EncoderError : public std::exception {
public:
    enum class Kind : std::uint8_t {
        sessionCreation,
        encodeFailed,
        unsupportedNALLengthSize,
        noFormatDescription,
        avccUnavailable,
    };

    static EncoderError sessionCreation(std::int32_t status);
    static EncoderError encodeFailed(std::int32_t status);
    static EncoderError unsupportedNALLengthSize(std::int64_t size);
    static EncoderError noFormatDescription();
    static EncoderError avccUnavailable();

    Kind kind() const noexcept { return kind_; }
    // The status (sessionCreation, encodeFailed) or the length size (unsupportedNALLengthSize).
    std::int64_t value() const noexcept { return value_; }

    const std::string& description() const noexcept { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    friend bool operator==(const EncoderError& a, const EncoderError& b) {
        return a.kind_ == b.kind_ && a.value_ == b.value_;
    }

private:
    EncoderError(Kind kind, std::int64_t value);

    Kind kind_;
    std::int64_t value_;
    std::string description_;
};

}  // namespace aidra
