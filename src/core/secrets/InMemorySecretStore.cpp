/*
 * Keeps accounts in a std::map under one mutex, so every operation, the write counter included, is
 * serialized. Read returns a copy, write overwrites, and removing an absent account does nothing.
 */
#include "core/secrets/InMemorySecretStore.hpp"

#include <utility>

namespace aidra {

InMemorySecretStore::InMemorySecretStore(std::map<std::string, Bytes> items) : items_(std::move(items)) {}

std::optional<Bytes> InMemorySecretStore::read(const std::string& account) {
    std::lock_guard guard(lock_);
    auto it = items_.find(account);
    if (it == items_.end()) return std::nullopt;
    return it->second;
}

void InMemorySecretStore::write(const Bytes& data, const std::string& account) {
    std::lock_guard guard(lock_);
    items_[account] = data;
    // Counts every write call, overwrites included, not distinct accounts.
    ++writes_;
}

void InMemorySecretStore::remove(const std::string& account) {
    std::lock_guard guard(lock_);
    items_.erase(account);
}

std::set<std::string> InMemorySecretStore::list() {
    std::lock_guard guard(lock_);
    std::set<std::string> accounts;
    for (const auto& [account, _] : items_) accounts.insert(account);
    return accounts;
}

int InMemorySecretStore::writes() const {
    std::lock_guard guard(lock_);
    return writes_;
}

}  // namespace aidra
