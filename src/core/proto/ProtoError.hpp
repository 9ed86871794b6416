#pragma once
#include <cstdint>
#include <exception>
#include <string>

namespace aidra {

// The protocol's error: framing, sealing and replay failures. The descriptions are
// fixed French texts (journals, "trame mal cadrée : {0}") and are never translated.
class ProtoError : public std::exception {
public:
    enum class Kind : std::uint8_t {
        badType,
        tooLarge,
        replayedSequence,
        shortFrame,
        lengthMismatch,
        aead,
        badKeyLength,
        nonContributoryKey,
    };

    static ProtoError badType(std::uint8_t typeByte);
    static ProtoError tooLarge(std::uint64_t length);
    static ProtoError replayedSequence(std::uint64_t got, std::uint64_t last);
    static ProtoError shortFrame();
    static ProtoError lengthMismatch();
    static ProtoError aead();
    static ProtoError badKeyLength();
    static ProtoError nonContributoryKey();

    Kind kind() const noexcept { return kind_; }
    // Payloads; zero for cases that do not carry them.
    std::uint8_t typeByte() const noexcept { return typeByte_; }      // badType
    std::uint64_t length() const noexcept { return first_; }          // tooLarge
    std::uint64_t got() const noexcept { return first_; }             // replayedSequence
    std::uint64_t last() const noexcept { return second_; }           // replayedSequence

    const std::string& description() const noexcept { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    // Case and payload.
    friend bool operator==(const ProtoError& a, const ProtoError& b) noexcept {
        return a.kind_ == b.kind_ && a.typeByte_ == b.typeByte_ && a.first_ == b.first_ && a.second_ == b.second_;
    }

private:
    ProtoError(Kind kind, std::uint8_t typeByte, std::uint64_t first, std::uint64_t second);

    Kind kind_;
    std::uint8_t typeByte_ = 0;
    std::uint64_t first_ = 0;
    std::uint64_t second_ = 0;
    std::string description_;
};

}  // namespace aidra
