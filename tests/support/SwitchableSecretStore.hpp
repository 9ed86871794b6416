#pragma once
// Test support: a secret store in memory that can be made to fail every operation,
// like a keychain that is locked for a while.
#include <atomic>
#include <stdexcept>

#include "core/secrets/InMemorySecretStore.hpp"

namespace aidra::testing {

class SwitchableSecretStore final : public InMemorySecretStore {
public:
    std::optional<Bytes> read(const std::string& account) override {
        check();
        return InMemorySecretStore::read(account);
    }
    void write(const Bytes& data, const std::string& account) override {
        check();
        InMemorySecretStore::write(data, account);
    }
    void remove(const std::string& account) override {
        check();
        InMemorySecretStore::remove(account);
    }
    std::set<std::string> list() override {
        check();
        return InMemorySecretStore::list();
    }

    std::atomic<bool> failing{false};

private:
    void check() const {
        if (failing) throw std::runtime_error("trousseau verrouillé");
    }
};

}  // namespace aidra::testing
