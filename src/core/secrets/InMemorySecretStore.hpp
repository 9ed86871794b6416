#pragma once
#include <map>
#include <mutex>

#include "core/secrets/SecretStore.hpp"

namespace aidra {

// Items kept in memory only. None of its operations fails.
class InMemorySecretStore : public SecretStore {
public:
    explicit InMemorySecretStore(std::map<std::string, Bytes> items = {});

    std::optional<Bytes> read(const std::string& account) override;
    void write(const Bytes& data, const std::string& account) override;
    void remove(const std::string& account) override;
    std::set<std::string> list() override;

    // How many write calls the store has taken.
    int writes() const;

private:
    mutable std::mutex lock_;
    std::map<std::string, Bytes> items_;
    int writes_ = 0;
};

}  // namespace aidra
