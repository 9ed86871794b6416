#pragma once
#include <cstdint>
#include <exception>
#include <string>

namespace aidra {

// Why a display could not be listed or captured. The descriptions are fixed French texts.
class CaptureError : public std::exception {
public:
    enum class Kind : std::uint8_t {
        unknownDisplay,
        streamFailed,
        screenRecordingDenied,
        noDisplay,
        alreadyStarted,      // a start while the capture starts or runs
        stoppedWhileStarting // the capture was stopped before its start completed
    };

    static CaptureError unknownDisplay(std::int64_t displayID);
    static CaptureError streamFailed(std::string text);
    static CaptureError screenRecordingDenied() { return CaptureError(Kind::screenRecordingDenied, 0, {}); }
    static CaptureError noDisplay() { return CaptureError(Kind::noDisplay, 0, {}); }
    static CaptureError alreadyStarted() { return CaptureError(Kind::alreadyStarted, 0, {}); }
    static CaptureError stoppedWhileStarting() { return CaptureError(Kind::stoppedWhileStarting, 0, {}); }

    Kind kind() const noexcept { return kind_; }
    std::int64_t displayID() const noexcept { return displayID_; }  // unknownDisplay
    const std::string& text() const noexcept { return text_; }      // streamFailed

    const std::string& description() const noexcept { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    friend bool operator==(const CaptureError& a, const CaptureError& b) {
        return a.kind_ == b.kind_ && a.displayID_ == b.displayID_ && a.text_ == b.text_;
    }

private:
    CaptureError(Kind kind, std::int64_t displayID, std::string text);

    Kind kind_;
    std::int64_t displayID_;
    std::string text_;
    std::string description_;
};

}  // namespace aidra
