#pragma once
#include <exception>
#include <string>

namespace aidra {

// Why a clipboard text cannot be sent at all (empty or too long); the message is
// already translated. Thrown by ViewerSession::sendClipboard on the caller's thread.
class ClipboardRefusal : public std::exception {
public:
    explicit ClipboardRefusal(std::string message) : message_(std::move(message)) {}
    const std::string& message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }
    friend bool operator==(const ClipboardRefusal& a, const ClipboardRefusal& b) { return a.message_ == b.message_; }

private:
    std::string message_;
};

}  // namespace aidra
