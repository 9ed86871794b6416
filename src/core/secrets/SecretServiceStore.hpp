#pragma once
#include <cstdint>
#include <string>

#include "core/secrets/SecretStore.hpp"

namespace aidra {

// Generic items of the Secret Service (D-Bus) in the default collection, all
// under one service attribute. Never prompts: a locked collection, a missing
// bus or a missing default collection fail at once with a keychain status.
class SecretServiceStore : public SecretStore {
public:
    explicit SecretServiceStore(std::string service);

    std::optional<Bytes> read(const std::string& account) override;
    void write(const Bytes& data, const std::string& account) override;
    void remove(const std::string& account) override;
    std::set<std::string> list() override;

    const std::string& service() const { return service_; }

    // Adds an item and deletes it again whatever the add gave; returns the
    // add's status (0 when it worked).
    static std::int32_t probe(const std::string& service, const std::string& account, const Bytes& data);

private:
    std::string service_;
};

}  // namespace aidra
