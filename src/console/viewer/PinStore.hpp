#pragma once
// The host identity keys this console pinned when it enrolled the hosts: one item
// per host in the console's secret store, account "pin." + the host's UUID in lower
// case, value the 32 raw bytes of its Ed25519 public key. A pin is never replaced
// silently. No state and no lock of its own: the secret store is safe from any thread.
//
//   aidra::PinStore pins(keychain.store());
//   switch (pins.pin(identity, hostID).kind()) { ... }
//   std::optional<aidra::Bytes> key = pins.pinnedKey(hostID);   // throws on a bad item
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/proto/Bytes.hpp"
#include "core/secrets/SecretStore.hpp"

namespace aidra {

class PinStore {
public:
    static constexpr std::string_view accountPrefix = "pin.";
    static constexpr std::size_t identityLength = 32;

    // What pinning did.
    class Outcome {
    public:
        enum class Case : std::uint8_t {
            pinned,         // nothing was pinned; the key is stored now
            alreadyPinned,  // the same key was pinned; nothing written
            conflict,       // another key is pinned; existing() holds it; nothing written
        };
        static Outcome pinned() { return Outcome(Case::pinned, {}); }
        static Outcome alreadyPinned() { return Outcome(Case::alreadyPinned, {}); }
        static Outcome conflict(Bytes existing) { return Outcome(Case::conflict, std::move(existing)); }

        Case kind() const noexcept { return case_; }
        // The stored bytes of a conflict, whatever their length; empty otherwise.
        const Bytes& existing() const noexcept { return existing_; }
        friend bool operator==(const Outcome&, const Outcome&) = default;

    private:
        Outcome(Case c, Bytes existing) : case_(c), existing_(std::move(existing)) {}
        Case case_;
        Bytes existing_;
    };

    // The pin store's own failures; fixed French descriptions, never translated.
    class PinError : public std::exception {
    public:
        enum class Kind : std::uint8_t { corrupted, malformedHostID, malformedIdentity };

        // A stored value that is not 32 bytes; hostID as the caller wrote it.
        static PinError corrupted(std::string hostID) { return PinError(Kind::corrupted, std::move(hostID)); }
        static PinError malformedHostID() { return PinError(Kind::malformedHostID, {}); }
        static PinError malformedIdentity() { return PinError(Kind::malformedIdentity, {}); }

        Kind kind() const noexcept { return kind_; }
        const std::string& hostID() const noexcept { return hostID_; }
        const std::string& description() const noexcept { return description_; }
        const char* what() const noexcept override { return description_.c_str(); }

        friend bool operator==(const PinError& a, const PinError& b) {
            return a.kind_ == b.kind_ && a.hostID_ == b.hostID_;
        }

    private:
        PinError(Kind kind, std::string hostID);
        Kind kind_;
        std::string hostID_;
        std::string description_;
    };

    explicit PinStore(std::shared_ptr<SecretStore> store);

    const std::shared_ptr<SecretStore>& store() const noexcept { return store_; }

    // "pin." + the lower-case UUID of hostID, whatever its letter case. Throws malformedHostID.
    static std::string account(std::string_view hostID);

    // The pinned key; none when nothing is pinned. Throws malformedHostID, corrupted for a
    // stored value that is not 32 bytes, or the store's error.
    std::optional<Bytes> pinnedKey(std::string_view hostID) const;
    // Pins identity unless a key is pinned already. Throws malformedIdentity (checked
    // first), malformedHostID, or the store's error.
    Outcome pin(ByteView identity, std::string_view hostID) const;
    // Removes the pin; no pin is no error. Throws malformedHostID or the store's error.
    void unpin(std::string_view hostID) const;
    // The host ids that have a pin, as stored after "pin." (not parsed). Throws the store's error.
    std::set<std::string> pinnedHostIDs() const;

private:
    std::shared_ptr<SecretStore> store_;
};

}  // namespace aidra
