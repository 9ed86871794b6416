#pragma once
#include <cstdint>
#include <exception>
#include <optional>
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
inline constexpr std::int32_t userCanceled = -128;      // the unlock prompt was dismissed
inline constexpr std::int32_t notResponding = -2071;   // the Secret Service hangs (our own value)
inline constexpr std::int32_t decodeFailed = -26275;    // a vault that does not open
inline constexpr std::int32_t ioFailure = -36;
inline constexpr std::int32_t other = -2070;

// Statuses that say the keyring is not ready (absent, locked, hung), not that
// it refused: they never lead to another store.
bool meansNotReady(std::int32_t status);
// What a not-ready status means, in plain French; none for other statuses.
std::optional<std::string> plainReason(std::int32_t status);
}  // namespace keychain_status

class SecretStoreError : public std::exception {
public:
    enum class Kind { keychain, corrupted, refusedToDegrade, notReady, vaultUnusable };

    static SecretStoreError keychain(std::int32_t status, std::string operation);
    static SecretStoreError corrupted(std::string account);
    static SecretStoreError refusedToDegrade(std::string reason);
    // The keyring is absent, locked or hung (a status of keychain_status::meansNotReady):
    // "trousseau pas prêt : <what it means> (<operation>)".
    static SecretStoreError notReady(std::int32_t status, std::string operation);
    // The status's own error: notReady for a not-ready status, else keychain.
    static SecretStoreError forStatus(std::int32_t status, std::string operation);
    // The encrypted file store cannot open its vault (key lost, vault altered):
    // "coffre de secrets inutilisable (<operation>) : <reason>".
    static SecretStoreError vaultUnusable(std::int32_t status, std::string operation, std::string reason);

    Kind kind() const { return kind_; }
    std::int32_t status() const { return status_; }
    // The operation (keychain, notReady, vaultUnusable), the account (corrupted)
    // or the reason (refusedToDegrade).
    const std::string& text() const { return text_; }
    // What happened, for vaultUnusable; empty otherwise.
    const std::string& reason() const { return reason_; }

    std::string description() const;
    const char* what() const noexcept override { return description_.c_str(); }

    friend bool operator==(const SecretStoreError& a, const SecretStoreError& b) {
        return a.kind_ == b.kind_ && a.status_ == b.status_ && a.text_ == b.text_ && a.reason_ == b.reason_;
    }

private:
    SecretStoreError(Kind kind, std::int32_t status, std::string text, std::string reason = {});

    Kind kind_;
    std::int32_t status_;
    std::string text_;
    std::string reason_;
    std::string description_;
};

}  // namespace aidra
