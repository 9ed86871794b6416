#pragma once
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "core/secrets/SecretStore.hpp"

namespace aidra {

// The legacy keychain on Linux: one AES-256-GCM vault file per service, its
// 32-byte key in a separate file. Account names are inside the ciphertext.
// Directories are 0700, files 0600, writes are atomic (temporary file, fsync,
// rename, fsync of the directory) under a mutex and an flock.
// A vault that does not open (wrong key, tampered, truncated, key file lost)
// fails every operation and is never reset.
// It guards a copied or backed-up vault; it cannot guard against code that
// runs as the same user.
class EncryptedFileStore : public SecretStore {
public:
    // Vault under <dataDir>/<hash>.vault, key under <keyDir>/<hash>.key, where
    // <hash> is the first 16 hex digits of SHA-256(service).
    EncryptedFileStore(std::string service, std::filesystem::path dataDir, std::filesystem::path keyDir);
    // $XDG_DATA_HOME/<app-id>/keychain and $XDG_CONFIG_HOME/<app-id>/keychain
    // (falling back to ~/.local/share and ~/.config).
    explicit EncryptedFileStore(std::string service);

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
    std::mutex mutex_;
};

}  // namespace aidra
