#pragma once
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "core/secrets/SecretStore.hpp"

namespace aidra {

// The legacy keychain on Linux: one AES-256-GCM vault file per service, its
// 32-byte key in a separate file and folder. Account names are inside the
// ciphertext. Directories are 0700, files 0600, writes are atomic (temporary
// file, fsync, rename, fsync of the directory) under a mutex and an flock;
// temporary copies a killed writer left behind are swept under that lock.
// A vault that does not open (key file lost, wrong key, tampered, truncated)
// fails every operation with vaultUnusable, saying what happened, and is never
// reset on its own: only reset() starts over, deliberately.
// It guards a copied or backed-up vault; it cannot guard against code that
// runs as the same user.
class EncryptedFileStore : public SecretStore {
public:
    // Vault under <dataDir>/<hash>.vault, key under <keyDir>/<hash>.key, where
    // <hash> is the first 16 hex digits of SHA-256(service). A key found only
    // under <legacyKeyDir> (where earlier versions kept it) is moved to <keyDir>.
    EncryptedFileStore(std::string service, std::filesystem::path dataDir, std::filesystem::path keyDir,
                       std::optional<std::filesystem::path> legacyKeyDir = std::nullopt);
    // $XDG_DATA_HOME/<app-id>/keychain and $XDG_DATA_HOME/<app-id>/keychain-keys
    // (falling back to ~/.local/share); the key moves out of the configuration
    // folder ($XDG_CONFIG_HOME/<app-id>/keychain), which is often synchronised.
    explicit EncryptedFileStore(std::string service);

    // Starts over with an empty vault, deliberately: a vault and a key that are
    // there are kept aside as "<name>.unusable-<tag>", never read again.
    void reset();

    std::optional<Bytes> read(const std::string& account) override;
    void write(const Bytes& data, const std::string& account) override;
    void remove(const std::string& account) override;
    std::set<std::string> list() override;

    const std::filesystem::path& vaultPath() const { return vaultPath_; }
    const std::filesystem::path& keyPath() const { return keyPath_; }

private:
    using Items = std::map<std::string, Bytes>;
    class Locked;

    std::string service_;
    std::filesystem::path dataDir_, keyDir_, vaultPath_, keyPath_, lockPath_;
    std::optional<std::filesystem::path> legacyKeyPath_;
    std::mutex mutex_;
};

}  // namespace aidra
