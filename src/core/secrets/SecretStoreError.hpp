#pragma once
#include <cstdint>
#include <exception>
#include <string>

namespace aidra {

// Status codes of the keychain layer. The values follow the familiar keychain
// numbers so that the descriptions stay meaningful.
namespace keychain_status {
inline constexpr std::int32_t ok = 0;
inline constexpr std::int32_t itemNotFound = -25300;
inline constexpr std::int32_t noService = -25291;       // no Secret Service or no bus
inline constexpr std::int32_t noDefaultCollection = -25294;
inline constexpr std::int32_t duplicateItem = -25299;
inline constexpr std::int32_t collectionLocked = -25308;
inline constexpr std::int32_t userCanceled = -128;
inline constexpr std::int32_t decodeFailed = -26275;    // a vault that does not open
inline constexpr std::int32_t ioFailure = -36;
inline constexpr std::int32_t other = -2070;
}  // namespace keychain_status

class SecretStoreError : public std::exception {
public:
    enum class Kind { keychain, corrupted, refusedToDegrade };

    static SecretStoreError keychain(std::int32_t status, std::string operation);
    static SecretStoreError corrupted(std::string account);
    static SecretStoreError refusedToDegrade(std::string reason);

    Kind kind() const { return kind_; }
    std::int32_t status() const { return status_; }
    // The operation (keychain), the account (corrupted) or the reason (refusedToDegrade).
    const std::string& text() const { return text_; }

    std::string description() const;
    const char* what() const noexcept override { return description_.c_str(); }

    friend bool operator==(const SecretStoreError& a, const SecretStoreError& b) {
        return a.kind_ == b.kind_ && a.status_ == b.status_ && a.text_ == b.text_;
    }

private:
    SecretStoreError(Kind kind, std::int32_t status, std::string text);

    Kind kind_;
    std::int32_t status_;
    std::string text_;
    std::string description_;
};

}  // namespace aidra
