#pragma once
#include <chrono>
#include <cstdint>
#include <string>

#include "core/secrets/SecretStore.hpp"

namespace aidra {

// Generic items of the Secret Service (D-Bus) in the default collection, all
// under one service attribute. Never prompts: a locked collection, a missing
// bus or a missing default collection fail at once with a not-ready error.
// Every operation, connecting to the service included, is bounded by the
// store's timeout: a service that hangs fails with keychain_status::notResponding.
class SecretServiceStore : public SecretStore {
public:
    static constexpr std::chrono::milliseconds defaultTimeout{5000};
    // How long the desktop's unlock prompt may wait for the person.
    static constexpr std::chrono::milliseconds defaultPromptTimeout{120'000};

    explicit SecretServiceStore(std::string service, std::chrono::milliseconds timeout = defaultTimeout);

    std::optional<Bytes> read(const std::string& account) override;
    void write(const Bytes& data, const std::string& account) override;
    void remove(const std::string& account) override;
    std::set<std::string> list() override;

    const std::string& service() const { return service_; }

    // Adds an item and deletes it again whatever the add gave; returns the
    // add's status (0 when it worked).
    static std::int32_t probe(const std::string& service, const std::string& account, const Bytes& data,
                              std::chrono::milliseconds timeout = defaultTimeout);

    // When the default collection is locked, asks the Secret Service to unlock
    // it, which shows the desktop's own prompt, and waits for the answer.
    // Returns 0 when the collection is (or became) unlocked, else the status
    // that says why not (locked, prompt refused, no service, hung...).
    static std::int32_t unlockDefaultCollection(std::chrono::milliseconds timeout = defaultTimeout,
                                                std::chrono::milliseconds promptTimeout = defaultPromptTimeout);

private:
    std::string service_;
    std::chrono::milliseconds timeout_;
};

}  // namespace aidra
