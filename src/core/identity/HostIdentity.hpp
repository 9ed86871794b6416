#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/crypto/BillingIdentityProof.hpp"
#include "core/crypto/HostAttestation.hpp"
#include "core/crypto/SecretBytes.hpp"
#include "core/identity/EnrolmentRecord.hpp"
#include "core/identity/HostIdentityError.hpp"
#include "core/secrets/KeychainMode.hpp"
#include "core/secrets/SecretStore.hpp"

namespace aidra {

// A new identity signed over an enrolment transcript, kept in memory until it
// is committed or dropped.
struct PreparedEnrolment {
    std::string identity;   // base64url of the 32-byte public key
    std::string signature;  // base64url of the 64-byte signature
    std::string name;       // trimmed host name
    bool forceAllowed = false;
    std::string sessionID;
    SecretBytes privateKeyRaw;  // never stored before commit

    friend bool operator==(const PreparedEnrolment&, const PreparedEnrolment&) = default;
};

// The host's long-term identity key and enrolment record, both kept only in
// its secret store: every operation reads the store again.
class HostIdentity {
public:
    struct Account {
        static constexpr const char* identityKey = "host-identity-key";
        static constexpr const char* enrolment = "host-enrolment";
    };
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    explicit HostIdentity(std::shared_ptr<SecretStore> store, Clock now = [] { return std::chrono::system_clock::now(); });

    // Never fails: any store or decoding error reads as not enrolled.
    EnrolmentState state() const;

    // Throws HostAuthError, a store error, or a signing error.
    HostAttestation attestation(ByteView sessionPublicKey, std::optional<Bytes> nonce = std::nullopt,
                                std::optional<std::chrono::system_clock::time_point> at = std::nullopt);

    // Throws HostIdentityError or HostError("session_id"). Writes nothing.
    PreparedEnrolment prepareEnrolment(std::string_view code, std::string_view sessionID, bool forceAllowed,
                                       std::string_view name) const;

    // Stores the key, then the record; a failed record write removes the key again.
    EnrolmentRecord commit(const PreparedEnrolment& prepared, const std::string& hostID,
                           const std::optional<std::string>& tenantID, const std::optional<std::string>& tenantName,
                           std::optional<bool> forceAllowed = std::nullopt);
    // Enrolment without the ceremony; a new key when none is given.
    EnrolmentRecord enrol(const std::string& hostID, const std::optional<std::string>& tenantID,
                          const std::optional<std::string>& tenantName, const std::string& hostName, bool forceAllowed,
                          std::optional<SecretBytes> privateKey = std::nullopt);
    EnrolmentRecord setForceAllowed(bool flag);
    // Deletes the record first, then the key.
    void unenrol();

    std::optional<Bytes> publicKey() const;
    BillingIdentityProof billingProof(ByteView billingSessionKey);

    static std::string sanitizedName(std::string_view text);
    static KeychainMode keychainMode();

    // Store errors are passed on; a missing or unreadable item is nothing.
    std::optional<EnrolmentRecord> loadRecord() const;
    std::optional<SecretBytes> loadKey() const;

    const std::shared_ptr<SecretStore>& store() const { return store_; }

private:
    EnrolmentRecord storeLocked(const SecretBytes& privateKey, const std::string& hostID,
                                const std::optional<std::string>& tenantID, const std::optional<std::string>& tenantName,
                                const std::string& hostName, bool forceAllowed);
    HostIdentityError alreadyEnrolled(const EnrolmentRecord& record) const;

    std::shared_ptr<SecretStore> store_;
    Clock now_;
    std::mutex lock_;
};

// Signs the billing session key with the host's billing continuity key
// ("billing-continuity-key-v1", made and stored on first use). The key is read,
// made and written under one process-wide lock, so two first proofs agree on it.
// Throws HostAuthError::malformed("billing session key") when the key is not 32 bytes.
BillingIdentityProof makeBillingIdentityProof(SecretStore& store, ByteView billingSessionKey);

}  // namespace aidra
