#pragma once
#include <cstdint>
#include <exception>
#include <string>

namespace aidra {

// Why the console's video decoder refused a media configuration. The description is a
// French text passed through the translation lookup in the process language.
class VideoDecoderConfigError : public std::exception {
public:
    enum class Kind : std::uint8_t { unsupportedNALLength, dimensions, formatDescription, session, unreadableAVCC };

    static VideoDecoderConfigError unsupportedNALLength(std::int64_t size);
    static VideoDecoderConfigError dimensions(std::int64_t width, std::int64_t height);
    // status: the decoding library's status (negative), as the platform gives it.
    static VideoDecoderConfigError formatDescription(std::int32_t status);
    static VideoDecoderConfigError session(std::int32_t status);
    static VideoDecoderConfigError unreadableAVCC();

    Kind kind() const noexcept { return kind_; }
    // size (unsupportedNALLength), width (dimensions) or status; zero otherwise.
    std::int64_t first() const noexcept { return first_; }
    // height (dimensions); zero otherwise.
    std::int64_t second() const noexcept { return second_; }

    std::string description() const;
    const char* what() const noexcept override { return what_.c_str(); }

    friend bool operator==(const VideoDecoderConfigError& a, const VideoDecoderConfigError& b) {
        return a.kind_ == b.kind_ && a.first_ == b.first_ && a.second_ == b.second_;
    }

private:
    VideoDecoderConfigError(Kind kind, std::int64_t first, std::int64_t second);

    Kind kind_;
    std::int64_t first_;
    std::int64_t second_;
    std::string what_;
};

}  // namespace aidra
