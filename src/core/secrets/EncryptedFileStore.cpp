/*
 * Keeps named byte blobs for one service in a single AES-GCM sealed vault file, with the 32-byte
 * key in its own file. Every public operation builds a Locked, which takes the process mutex and
 * an flock, prepares the private directories, removes stray temporaries, moves a legacy key, then
 * reads the key and decrypts the vault into a sorted map. Changes re-encode the whole map and seal
 * it under a fresh nonce, written through a temporary file and a rename. Internal Failure values
 * become SecretStoreError carrying an operation name.
 */
#include "core/secrets/EncryptedFileStore.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "aidra/BuildConfig.hpp"
#include "core/crypto/AesGcm.hpp"
#include "core/crypto/SecretBytes.hpp"
#include "core/crypto/SecureRandom.hpp"
#include "core/crypto/Sha256.hpp"
#include "core/proto/BE.hpp"
#include "core/secrets/SecretStoreError.hpp"
#include "core/settings/UserDirectories.hpp"
#include "core/text/Hex.hpp"

namespace aidra {

namespace fs = std::filesystem;

namespace {

namespace st = keychain_status;

// Only its eight characters are written, never the terminator; with kVersion they make the 9 bytes
// of kHeaderSize.
constexpr char kMagic[] = "AIDRAVLT";
constexpr std::uint8_t kVersion = 1;
constexpr std::size_t kHeaderSize = 9;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
constexpr std::size_t kKeySize = 32;

// A status failure inside one operation; turned into the operation's error.
// With a reason, the vault itself is unusable and the reason says why.
struct Failure {
    std::int32_t status;
    std::string reason = {};
};

// A non-empty reason marks the vault itself as unusable; without one the failure is a plain status
// error.
SecretStoreError errorOf(const Failure& f, std::string operation) {
    if (!f.reason.empty()) return SecretStoreError::vaultUnusable(f.status, std::move(operation), f.reason);
    return SecretStoreError::keychain(f.status, std::move(operation));
}

// Owns one descriptor and closes it on destruction; copying is deleted so it is closed once.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    ~Fd() { if (fd >= 0) ::close(fd); }
};

// Bytes that are wiped with cleanse when destroyed, used for keys and plaintext.
struct Wiped : Bytes {
    using Bytes::Bytes;
    Wiped(Bytes&& b) : Bytes(std::move(b)) {}
    ~Wiped() { cleanse(*this); }
};

// The first 8 bytes of the SHA-256 digest in hex name the files, so the service text never appears
// in a path.
std::string serviceHash(const std::string& service) {
    const auto digest = Sha256::hash(bytesOf(service));
    return hexText(std::span(digest).first(8));
}

// Without a home directory nothing is written anywhere: every operation fails.
fs::path secretsBase(const std::optional<fs::path>& userDirectory) {
    return userDirectory.value_or("/nonexistent") / build::kAppIdentifierPrefix;
}

// The creation error is ignored; lstat then decides: the path must be a real directory, not a
// link, owned by the effective user, and its mode is narrowed to 0700 when it differs.
void ensurePrivateDir(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    struct stat info {};
    if (::lstat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) throw Failure{st::ioFailure};
    if ((info.st_mode & 0777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) throw Failure{st::ioFailure};
}

// Whole file, or nothing when it does not exist. Symbolic links are refused.
std::optional<Wiped> readFile(const fs::path& path) {
    // O_NOFOLLOW makes a link fail to open, which is reported as an I/O failure; only ENOENT means
    // absent.
    Fd f(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (f.fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        throw Failure{st::ioFailure};
    }
    struct stat info {};
    if (::fstat(f.fd, &info) != 0 || !S_ISREG(info.st_mode)) throw Failure{st::ioFailure};
    // Sized from fstat; a read reaching end of file before that size fails.
    Wiped data(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::read(f.fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw Failure{st::ioFailure};
        done += static_cast<std::size_t>(n);
    }
    return data;
}

constexpr std::string_view kTemporary = ".tmp-";

std::string randomTag() { return hexText(SecureRandom::bytes(6)); }

// Writes a 0600 temporary with a random suffix, fsyncs it, renames it over the target and fsyncs
// the directory. A failure before the rename removes the temporary; a failed directory fsync
// throws after the new file is already in place.
void writeAtomically(const fs::path& path, const Bytes& data) {
    const fs::path tmp = path.string() + std::string(kTemporary) + randomTag();
    {
        Fd f(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (f.fd < 0) throw Failure{st::ioFailure};
        std::size_t done = 0;
        bool ok = true;
        while (done < data.size()) {
            ssize_t n = ::write(f.fd, data.data() + done, data.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) { ok = false; break; }
            done += static_cast<std::size_t>(n);
        }
        if (!ok || ::fsync(f.fd) != 0) {
            ::unlink(tmp.c_str());
            throw Failure{st::ioFailure};
        }
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        throw Failure{st::ioFailure};
    }
    Fd dir(::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd < 0 || ::fsync(dir.fd) != 0) throw Failure{st::ioFailure};
}

Bytes header() {
    Bytes h(kMagic, kMagic + 8);
    h.push_back(kVersion);
    return h;
}

// The additional data binds each vault to its header and service, so a vault moved to another
// service fails to open.
Bytes aad(const std::string& service) {
    Bytes a = header();
    a.insert(a.end(), service.begin(), service.end());
    return a;
}

// Layout: 9-byte header, fresh 12-byte nonce, then plain.size() + 16 bytes that open reads as body
// and tag; a 100-byte plaintext gives 137 bytes.
Bytes seal(const Bytes& key, const std::string& service, const Bytes& plain) {
    Bytes out = header();
    const Bytes nonce = SecureRandom::bytes(kNonceSize);
    out.insert(out.end(), nonce.begin(), nonce.end());
    const std::size_t at = out.size();
    out.resize(at + plain.size() + kTagSize);
    if (!AesGcm::seal(key, nonce, aad(service), plain, std::span(out).subspan(at))) throw Failure{st::other};
    return out;
}

// Temporary copies that a writer killed before its rename left beside `file`.
// Called under the flock, so that no writer is between its write and its rename.
void sweepTemporaries(const fs::path& file) {
    // Matches names starting with the file name plus ".tmp-"; listing and removal errors are
    // ignored.
    const std::string prefix = file.filename().string() + std::string(kTemporary);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(file.parent_path(), ec)) {
        if (entry.path().filename().string().rfind(prefix, 0) != 0) continue;
        std::error_code ignored;
        fs::remove(entry.path(), ignored);
    }
}

// Moves a key file kept where earlier versions kept it (the configuration
// folder) to its place, under the flock. A key already in place wins; the old
// copy is then removed only when it is the same key.
void migrateKey(const fs::path& legacy, const fs::path& key) {
    // No legacy key: nothing to do. Key already in place and different: both kept. Otherwise the
    // legacy key is copied if needed and then removed.
    const auto old = readFile(legacy);
    if (!old) return;
    if (const auto current = readFile(key)) {
        if (*current != *old) return;
    } else {
        writeAtomically(key, *old);
    }
    if (::unlink(legacy.c_str()) != 0) throw Failure{st::ioFailure};
    ::rmdir(legacy.parent_path().c_str());  // only if nothing else is left there
}

const std::string kLostKey = "sa clé a disparu, le coffre ne peut plus être ouvert ; ce qu'il gardait est perdu";
const std::string kWrongKey = "le coffre ne s'ouvre pas avec sa clé (clé remplacée ou coffre altéré)";
const std::string kResetOffer = " ; EncryptedFileStore::reset repart d'un coffre vide, délibérément";

// The minimum is 9 + 12 + 16 = 37 bytes, with an empty body; a 137-byte vault has a 100-byte body.
Wiped open(const Bytes& key, const std::string& service, const Bytes& sealed) {
    const Bytes head = header();
    if (sealed.size() < kHeaderSize + kNonceSize + kTagSize || !std::equal(head.begin(), head.end(), sealed.begin()))
        throw Failure{st::decodeFailed, "le coffre est tronqué ou n'est pas un coffre" + kResetOffer};
    const ByteView all(sealed);
    const auto nonce = all.subspan(kHeaderSize, kNonceSize);
    const auto body = all.subspan(kHeaderSize + kNonceSize, sealed.size() - kHeaderSize - kNonceSize - kTagSize);
    const auto tag = all.last(kTagSize);
    Wiped plain(body.size());
    if (!AesGcm::open(key, nonce, aad(service), body, tag, plain)) throw Failure{st::decodeFailed, kWrongKey + kResetOffer};
    return plain;
}

void put32(Bytes& out, std::uint32_t v) {
    const auto b = BE::u32(v);
    out.insert(out.end(), b.begin(), b.end());
}

// Count, then for each item a length and the account, a length and the blob, all lengths
// big-endian. {"a": two bytes} encodes to 4 + 4 + 1 + 4 + 2 = 15 bytes, in the map's account
// order.
Bytes encodeItems(const std::map<std::string, Bytes>& items) {
    Bytes out;
    put32(out, static_cast<std::uint32_t>(items.size()));
    for (const auto& [account, blob] : items) {
        put32(out, static_cast<std::uint32_t>(account.size()));
        out.insert(out.end(), account.begin(), account.end());
        put32(out, static_cast<std::uint32_t>(blob.size()));
        out.insert(out.end(), blob.begin(), blob.end());
    }
    return out;
}

// Since `at` never exceeds the size, the subtractions never wrap; a short read or leftover bytes
// fail as unreadable, and a repeated account keeps its last blob.
std::map<std::string, Bytes> decodeItems(const Bytes& plain) {
    std::size_t at = 0;
    const Failure unreadable{st::decodeFailed, "le contenu du coffre est illisible" + kResetOffer};
    auto take32 = [&]() -> std::uint32_t {
        if (plain.size() - at < 4) throw unreadable;
        std::uint32_t v = BE::readU32(plain, at);
        at += 4;
        return v;
    };
    auto takeBytes = [&](std::uint32_t n) {
        if (plain.size() - at < n) throw unreadable;
        Bytes b(plain.begin() + at, plain.begin() + at + n);
        at += n;
        return b;
    };
    std::map<std::string, Bytes> items;
    for (std::uint32_t count = take32(); count > 0; --count) {
        Bytes account = takeBytes(take32());
        items[std::string(account.begin(), account.end())] = takeBytes(take32());
    }
    if (at != plain.size()) throw unreadable;
    return items;
}

}  // namespace

// One operation's hold on the vault: the process mutex and the file lock.
class EncryptedFileStore::Locked {
public:
    // With `openVault` false the lock is taken and the files tidied, nothing is read.
    explicit Locked(EncryptedFileStore& store, bool openVault = true) : store_(store), guard_(store.mutex_) {
        // Both directories are checked before the lock file is opened inside the data directory.
        ensurePrivateDir(store.dataDir_);
        ensurePrivateDir(store.keyDir_);
        lock_.fd = ::open(store.lockPath_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (lock_.fd < 0) throw Failure{st::ioFailure};
        // Waits for any other process holding the lock; an interrupted wait is retried.
        while (::flock(lock_.fd, LOCK_EX) != 0) {
            if (errno != EINTR) throw Failure{st::ioFailure};
        }
        sweepTemporaries(store.vaultPath_);
        sweepTemporaries(store.keyPath_);
        if (store.legacyKeyPath_) migrateKey(*store.legacyKeyPath_, store.keyPath_);
        // reset stops here, so it works even when the key or vault cannot be read.
        if (!openVault) return;
        key_ = readFile(store.keyPath_);
        if (key_ && key_->size() != kKeySize)
            throw Failure{st::decodeFailed, "sa clé (" + store.keyPath_.string() + ") n'a pas la taille d'une clé" + kResetOffer};
        // A key without a vault, or neither file, leaves the map empty; save then seals a new
        // vault.
        if (auto sealed = readFile(store.vaultPath_)) {
            // A vault without its key cannot be opened; it is kept as it is.
            if (!key_) throw Failure{st::decodeFailed, kLostKey + " (" + store.keyPath_.string() + ")" + kResetOffer};
            Wiped plain = open(*key_, store.service_, *sealed);
            items_ = decodeItems(plain);
        }
    }
    // Blob copies held in the map are wiped; a value returned by read is a separate copy.
    ~Locked() {
        for (auto& [_, blob] : items_) cleanse(blob);
    }

    std::map<std::string, Bytes>& items() { return items_; }

    // A missing key is generated and written before the vault, so a vault written here always has
    // its key file in place.
    void save() {
        if (!key_) {
            Wiped key(SecureRandom::bytes(kKeySize));
            writeAtomically(store_.keyPath_, key);
            key_ = std::move(key);
        }
        Wiped plain = encodeItems(items_);
        writeAtomically(store_.vaultPath_, seal(*key_, store_.service_, plain));
    }

private:
    EncryptedFileStore& store_;
    std::lock_guard<std::mutex> guard_;
    Fd lock_{-1};  // closing it releases the flock, also when the constructor throws
    std::optional<Wiped> key_;
    std::map<std::string, Bytes> items_;
};

// The vault, key and lock paths share the hashed name; a legacy key path is set only when it
// differs from the key directory.
EncryptedFileStore::EncryptedFileStore(std::string service, fs::path dataDir, fs::path keyDir,
                                       std::optional<fs::path> legacyKeyDir)
    : service_(std::move(service)), dataDir_(std::move(dataDir)), keyDir_(std::move(keyDir)) {
    const std::string name = serviceHash(service_);
    vaultPath_ = dataDir_ / (name + ".vault");
    keyPath_ = keyDir_ / (name + ".key");
    lockPath_ = dataDir_ / (name + ".lock");
    if (legacyKeyDir && *legacyKeyDir != keyDir_) legacyKeyPath_ = *legacyKeyDir / (name + ".key");
}

EncryptedFileStore::EncryptedFileStore(std::string service)
    : EncryptedFileStore(std::move(service),
                         secretsBase(settings::userDataDirectory()) / "keychain",
                         secretsBase(settings::userDataDirectory()) / "keychain-keys",
                         secretsBase(settings::userConfigDirectory()) / "keychain") {}

// Both files are renamed aside with the same random suffix rather than deleted; an absent file is
// skipped.
void EncryptedFileStore::reset() {
    try {
        Locked vault(*this, false);
        const std::string aside = ".unusable-" + randomTag();
        for (const fs::path& file : {vaultPath_, keyPath_}) {
            if (::rename(file.c_str(), (file.string() + aside).c_str()) != 0 && errno != ENOENT) throw Failure{st::ioFailure};
        }
    } catch (const Failure& f) {
        throw errorOf(f, "SecItemDelete");
    }
}

std::optional<Bytes> EncryptedFileStore::read(const std::string& account) {
    try {
        Locked vault(*this);
        auto it = vault.items().find(account);
        if (it == vault.items().end()) return std::nullopt;
        return it->second;
    } catch (const Failure& f) {
        throw errorOf(f, "SecItemCopyMatching");
    }
}

// The operation name records whether the account existed before this write.
void EncryptedFileStore::write(const Bytes& data, const std::string& account) {
    const char* operation = "SecItemUpdate";
    try {
        Locked vault(*this);
        auto& items = vault.items();
        if (items.find(account) == items.end()) operation = "SecItemAdd";
        items[account] = data;
        vault.save();
    } catch (const Failure& f) {
        throw errorOf(f, operation);
    }
}

void EncryptedFileStore::remove(const std::string& account) {
    try {
        Locked vault(*this);
        // An absent account writes nothing.
        if (vault.items().erase(account) > 0) vault.save();
    } catch (const Failure& f) {
        throw errorOf(f, "SecItemDelete");
    }
}

std::set<std::string> EncryptedFileStore::list() {
    try {
        Locked vault(*this);
        std::set<std::string> accounts;
        for (const auto& [account, _] : vault.items()) accounts.insert(account);
        return accounts;
    } catch (const Failure& f) {
        throw errorOf(f, "SecItemCopyMatching(all)");
    }
}

}  // namespace aidra
