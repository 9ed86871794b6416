/*
 * Keeps pinned host identity keys in a secret store, one entry per host, under an account name
 * made of a prefix and the host's lower-case UUID. Reads check the stored length, pin never
 * overwrites a different key, and the listing recovers host ids by stripping the prefix. Each
 * error carries a kind and a French description built when it is constructed.
 */
#include "console/viewer/PinStore.hpp"

#include <algorithm>

#include "core/crypto/Uuid.hpp"

namespace aidra {

namespace {

// malformedIdentity breaks out of the switch and reaches the last return.
std::string describe(PinStore::PinError::Kind kind, const std::string& hostID) {
    using K = PinStore::PinError::Kind;
    switch (kind) {
        case K::corrupted: return "l’épinglage du poste " + hostID + " est illisible dans le trousseau";
        case K::malformedHostID: return "identifiant de poste illisible";
        case K::malformedIdentity: break;
    }
    return "clé d’identité de poste illisible (32 octets attendus)";
}

}  // namespace

// The description is computed once here from the kind and the host id.
PinStore::PinError::PinError(Kind kind, std::string hostID)
    : kind_(kind), hostID_(std::move(hostID)), description_(describe(kind_, hostID_)) {}

PinStore::PinStore(std::shared_ptr<SecretStore> store) : store_(std::move(store)) {}

std::string PinStore::account(std::string_view hostID) {
    // Normalising to lower case makes differently cased texts of the same id share one entry; an
    // id that is not a UUID throws before the store is touched.
    const auto id = lowercaseUUID(hostID);
    if (!id) throw PinError::malformedHostID();
    return std::string(accountPrefix) + *id;
}

std::optional<Bytes> PinStore::pinnedKey(std::string_view hostID) const {
    const std::string name = account(hostID);
    std::optional<Bytes> value = store_->read(name);
    if (!value) return std::nullopt;
    // A stored value of the wrong length throws corrupted instead of returning a key, so callers
    // never get a malformed pin.
    if (value->size() != identityLength) throw PinError::corrupted(std::string(hostID));
    return value;
}

PinStore::Outcome PinStore::pin(ByteView identity, std::string_view hostID) const {
    // The length is checked before the host id, so a bad key together with a bad id throws
    // malformedIdentity.
    if (identity.size() != identityLength) throw PinError::malformedIdentity();
    const std::string name = account(hostID);
    // An existing entry is never replaced: identical bytes report alreadyPinned, different bytes
    // report conflict along with the stored key.
    if (std::optional<Bytes> existing = store_->read(name)) {
        if (std::ranges::equal(*existing, identity)) return Outcome::alreadyPinned();
        return Outcome::conflict(std::move(*existing));
    }
    // Copies the view into owned bytes for the store.
    store_->write(Bytes(identity.begin(), identity.end()), name);
    return Outcome::pinned();
}

void PinStore::unpin(std::string_view hostID) const { store_->remove(account(hostID)); }

std::set<std::string> PinStore::pinnedHostIDs() const {
    std::set<std::string> ids;
    // Names without the prefix belong to other secrets of the same store and are skipped; ids come
    // back in the lower-case form that account writes.
    for (const std::string& name : store_->list()) {
        if (name.starts_with(accountPrefix)) ids.insert(name.substr(accountPrefix.size()));
    }
    return ids;
}

}  // namespace aidra
