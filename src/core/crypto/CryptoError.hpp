#pragma once
#include <exception>
#include <string>

namespace aidra {

// A failure of the cryptographic library itself, or a raw key it refuses.
// Protocol-level failures (refused peer key, failed authentication) are ProtoError instead.
class CryptoError : public std::exception {
public:
    enum class Kind { invalidKey, library };

    CryptoError(Kind kind, std::string operation);

    Kind kind() const noexcept { return kind_; }
    const std::string& operation() const noexcept { return operation_; }
    const std::string& description() const noexcept { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    friend bool operator==(const CryptoError& a, const CryptoError& b) {
        return a.kind_ == b.kind_ && a.operation_ == b.operation_;
    }

private:
    Kind kind_;
    std::string operation_;
    std::string description_;
};

}  // namespace aidra
