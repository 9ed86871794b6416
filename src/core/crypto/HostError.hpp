#pragma once
#include <cstddef>
#include <exception>
#include <string>

namespace aidra {

// Failure to read or build a host attestation or a signed transcript, or a hello that
// carries both exclusive fields. Descriptions are fixed French texts, never translated.
class HostError : public std::exception {
public:
    enum class Kind { malformed, nameTooLong, exclusiveHelloFields };

    // field: "id", "identity", "session_pubkey", "nonce", "sig" or "session_id".
    static HostError malformed(std::string field);
    static HostError nameTooLong(std::size_t byteCount);
    static HostError exclusiveHelloFields();

    Kind kind() const noexcept { return kind_; }
    const std::string& field() const noexcept { return field_; }    // malformed
    std::size_t byteCount() const noexcept { return byteCount_; }   // nameTooLong
    const std::string& description() const noexcept { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    friend bool operator==(const HostError& a, const HostError& b) noexcept {
        return a.kind_ == b.kind_ && a.field_ == b.field_ && a.byteCount_ == b.byteCount_;
    }

private:
    HostError(Kind kind, std::string field, std::size_t byteCount);

    Kind kind_;
    std::string field_;
    std::size_t byteCount_ = 0;
    std::string description_;
};

}  // namespace aidra
