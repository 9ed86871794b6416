#include "core/identity/HostIdentity.hpp"

#include <cmath>

#include "core/crypto/Ed25519.hpp"
#include "core/crypto/HostError.hpp"
#include "core/crypto/HostWire.hpp"
#include "core/crypto/SecureRandom.hpp"
#include "core/crypto/Uuid.hpp"
#include "core/proto/Base64URL.hpp"
#include "core/proto/DisplayText.hpp"
#include "core/proto/ReferenceDate.hpp"
#include "core/secrets/HostKeychain.hpp"
#include "core/text/UnicodeText.hpp"

namespace aidra {

namespace {

constexpr const char* kBillingAccount = "billing-continuity-key-v1";

using unicodeText::trimmed;

void requireField(std::string_view value, const char* field) {
    if (trimmed(value).empty()) throw HostIdentityError::emptyField(field);
}

}  // namespace

HostIdentity::HostIdentity(std::shared_ptr<SecretStore> store, Clock now)
    : store_(std::move(store)), now_(std::move(now)) {}

std::optional<EnrolmentRecord> HostIdentity::loadRecord() const {
    auto bytes = store_->read(Account::enrolment);
    if (!bytes) return std::nullopt;
    try {
        return ProtoJSON::decode<EnrolmentRecord>(*bytes);
    } catch (const ProtoJSONError&) {
        return std::nullopt;
    }
}

std::optional<SecretBytes> HostIdentity::loadKey() const {
    auto bytes = store_->read(Account::identityKey);
    if (!bytes) return std::nullopt;
    SecretBytes key(*bytes);
    cleanse(*bytes);
    if (!Ed25519::isValidPrivateKey(key)) return std::nullopt;
    return key;
}

EnrolmentState HostIdentity::state() const {
    try {
        auto record = loadRecord();
        if (!record) return EnrolmentState::notEnrolled();
        auto key = store_->read(Account::identityKey);
        if (!key || key->empty()) return EnrolmentState::notEnrolled();
        cleanse(*key);
        return EnrolmentState::enrolled(std::move(*record));
    } catch (...) {
        return EnrolmentState::notEnrolled();
    }
}

HostAttestation HostIdentity::attestation(ByteView sessionPublicKey, std::optional<Bytes> nonce,
                                          std::optional<std::chrono::system_clock::time_point> at) {
    std::lock_guard guard(lock_);
    auto record = loadRecord();
    if (!record) throw HostAuthError::notEnrolled();
    auto key = loadKey();
    if (!key) throw HostAuthError::notEnrolled();
    auto id = uuidBytes(record->hostID);
    if (!id) throw HostAuthError::malformed("identifiant de poste illisible : " + record->hostID);
    const Bytes n = nonce ? *nonce : SecureRandom::bytes(HostWire::nonceLength);
    const auto date = at ? *at : now_();
    const auto ts = static_cast<std::int64_t>(
        std::floor(std::chrono::duration<double>(date.time_since_epoch()).count()));
    const Bytes identity = Ed25519::publicKey(*key);
    Bytes transcript;
    try {
        transcript = HostWire::attestationTranscript(Bytes(id->begin(), id->end()), identity, sessionPublicKey, n, ts,
                                                     record->forceAllowed, record->hostName);
    } catch (const HostError& e) {
        throw HostAuthError::malformed(e.description());
    }
    const Bytes sig = Ed25519::sign(*key, transcript);
    return {record->hostID, Base64URL::encode(identity), Base64URL::encode(n), ts, Base64URL::encode(sig),
            record->forceAllowed, record->hostName};
}

HostIdentityError HostIdentity::alreadyEnrolled(const EnrolmentRecord& record) const {
    return HostIdentityError::alreadyEnrolled(record.tenantName ? sanitizedName(*record.tenantName)
                                                                : EnrolmentRecord::absentTenantName);
}

PreparedEnrolment HostIdentity::prepareEnrolment(std::string_view code, std::string_view sessionID, bool forceAllowed,
                                                 std::string_view name) const {
    if (auto s = state(); s.isEnrolled()) throw alreadyEnrolled(*s.record());
    const std::string cleanName = trimmed(name);
    if (cleanName.empty()) throw HostIdentityError::emptyField("host_name");
    const Bytes session = HostWire::uuidField(sessionID, "session_id");
    SecretBytes privateKey = Ed25519::generatePrivateKey();
    const Bytes identity = Ed25519::publicKey(privateKey);
    const Bytes transcript =
        HostWire::enrolmentTranscript(HostWire::codeDigest(code), identity, session, forceAllowed, cleanName);
    return {Base64URL::encode(identity), Base64URL::encode(Ed25519::sign(privateKey, transcript)), cleanName,
            forceAllowed, std::string(sessionID), std::move(privateKey)};
}

EnrolmentRecord HostIdentity::storeLocked(const SecretBytes& privateKey, const std::string& hostID,
                                          const std::optional<std::string>& tenantID,
                                          const std::optional<std::string>& tenantName, const std::string& hostName,
                                          bool forceAllowed) {
    if (auto s = state(); s.isEnrolled()) throw alreadyEnrolled(*s.record());
    requireField(hostID, "host_id");
    requireField(hostName, "host_name");
    if (tenantID) requireField(*tenantID, "tenant_id");
    if (tenantName) requireField(*tenantName, "tenant_name");
    EnrolmentRecord record{hostID,
                           tenantID,
                           tenantName,
                           hostName,
                           ReferenceDate::secondsSince(now_()),
                           forceAllowed,
                           Base64URL::encode(Ed25519::publicKey(privateKey))};
    store_->write(privateKey.copy(), Account::identityKey);
    try {
        store_->write(ProtoJSON::encode(record), Account::enrolment);
    } catch (...) {
        try {
            store_->remove(Account::identityKey);
        } catch (...) {
        }
        throw;
    }
    return record;
}

EnrolmentRecord HostIdentity::commit(const PreparedEnrolment& prepared, const std::string& hostID,
                                     const std::optional<std::string>& tenantID,
                                     const std::optional<std::string>& tenantName, std::optional<bool> forceAllowed) {
    // Checked before the lock: an invalid key fails at once.
    Ed25519::publicKey(prepared.privateKeyRaw);
    std::lock_guard guard(lock_);
    return storeLocked(prepared.privateKeyRaw, hostID, tenantID, tenantName, prepared.name,
                       forceAllowed.value_or(prepared.forceAllowed));
}

EnrolmentRecord HostIdentity::enrol(const std::string& hostID, const std::optional<std::string>& tenantID,
                                    const std::optional<std::string>& tenantName, const std::string& hostName,
                                    bool forceAllowed, std::optional<SecretBytes> privateKey) {
    const SecretBytes key = privateKey ? std::move(*privateKey) : Ed25519::generatePrivateKey();
    std::lock_guard guard(lock_);
    return storeLocked(key, hostID, tenantID, tenantName, hostName, forceAllowed);
}

EnrolmentRecord HostIdentity::setForceAllowed(bool flag) {
    std::lock_guard guard(lock_);
    auto record = loadRecord();
    auto key = store_->read(Account::identityKey);
    if (key) cleanse(*key);
    if (!record || !key) throw HostIdentityError::notEnrolled();
    record->forceAllowed = flag;
    store_->write(ProtoJSON::encode(*record), Account::enrolment);
    return *record;
}

void HostIdentity::unenrol() {
    std::lock_guard guard(lock_);
    store_->remove(Account::enrolment);
    store_->remove(Account::identityKey);
}

std::optional<Bytes> HostIdentity::publicKey() const {
    try {
        if (auto key = loadKey()) return Ed25519::publicKey(*key);
    } catch (...) {
    }
    return std::nullopt;
}

BillingIdentityProof HostIdentity::billingProof(ByteView billingSessionKey) {
    return makeBillingIdentityProof(*store_, billingSessionKey);
}

std::string HostIdentity::sanitizedName(std::string_view text) {
    std::string clean = sanitizeDisplayText(text, 64);
    return clean.empty() ? "(nom non communiqué)" : clean;
}

KeychainMode HostIdentity::keychainMode() { return HostKeychain::shared().mode(); }

BillingIdentityProof makeBillingIdentityProof(SecretStore& store, ByteView billingSessionKey) {
    if (billingSessionKey.size() != BillingIdentityProof::sessionKeyLength)
        throw HostAuthError::malformed("billing session key");
    // One lock across read, make and write: two first proofs must not each make
    // a key and overwrite the other's.
    static std::mutex billingLock;
    std::lock_guard guard(billingLock);
    SecretBytes key;
    if (auto stored = store.read(kBillingAccount)) {
        key = SecretBytes(*stored);
        cleanse(*stored);
    } else {
        key = Ed25519::generatePrivateKey();
        Bytes raw = key.copy();
        store.write(raw, kBillingAccount);
        cleanse(raw);
    }
    return BillingIdentityProof::sign(key, BillingIdentityProof::SessionKey(billingSessionKey.data(), 32));
}

}  // namespace aidra
