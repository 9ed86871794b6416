#pragma once
#include <optional>
#include <set>
#include <string>

#include "core/proto/Bytes.hpp"

namespace aidra {

// A store of secret blobs by account name. Holders share one store object
// (std::shared_ptr) and never learn which implementation it is.
// Every operation may throw (SecretStoreError, or whatever a failing store holds).
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The blob stored under the account; nothing when there is no such item.
    virtual std::optional<Bytes> read(const std::string& account) = 0;
    // Creates the item, or replaces the blob of an existing one.
    virtual void write(const Bytes& data, const std::string& account) = 0;
    // Removes the item; an absent item is no error. ("delete" is reserved in C++.)
    virtual void remove(const std::string& account) = 0;
    // The accounts of all items the store holds (never their data).
    virtual std::set<std::string> list() = 0;
};

}  // namespace aidra
