/*
 * Tests the encrypted file store, which keeps named secrets for a service in a vault file with a
 * separate key file. The fixture gives each test a private temporary root, named from the process
 * id and the test name and cleared before and after the test. open() builds a store on a data
 * folder and a config folder under that root, and the helpers read and write raw file bytes and
 * read permission bits. failure() runs an operation that must throw and hands back its error for
 * checking.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "core/secrets/EncryptedFileStore.hpp"
#include "core/secrets/SecretStoreError.hpp"

using namespace aidra;
namespace fs = std::filesystem;

namespace {

class EncryptedFileStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The pid and the test name keep concurrent test processes, and different tests, from
        // sharing folders.
        root = fs::temp_directory_path() / ("aidra-vault-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Leftovers from an earlier run would otherwise change what the test sees.
        fs::remove_all(root);
    }
    void TearDown() override { fs::remove_all(root); }

    EncryptedFileStore open(const std::string& service = "ch.test.aidra") {
        return EncryptedFileStore(service, root / "data" / "keychain", root / "config" / "keychain");
    }

    static Bytes fileBytes(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    static void setFileBytes(const fs::path& p, const Bytes& b) {
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    static unsigned mode(const fs::path& p) {
        struct stat info {};
        ::stat(p.c_str(), &info);
        // Only the permission bits are kept, so a file with mode 0600 compares equal to 0600.
        return info.st_mode & 0777;
    }

    fs::path root;
};

template <class Op>
SecretStoreError failure(Op op) {
    try {
        op();
    } catch (const SecretStoreError& e) {
        return e;
    }
    ADD_FAILURE() << "no error";
    return SecretStoreError::corrupted("");
}

}  // namespace

TEST_F(EncryptedFileStoreTest, SurvivesRestartWithPrivateFilesAndNothingInTheClear) {
    const Bytes secret = bytesOf("s3cr3t-token-value");
    {
        auto store = open();
        // On an empty store a read gives nullopt, a remove does nothing, and the list is empty.
        EXPECT_EQ(store.read("x"), std::nullopt);
        store.remove("x");
        EXPECT_TRUE(store.list().empty());
        EXPECT_FALSE(fs::exists(store.keyPath())) << "reading alone makes no key";
        store.write(secret, "pin.client-name");
        store.write(Bytes{0, 1, 0}, "session.origin");
        // The second write to the same name replaces the first, as the read after reopening shows.
        store.write(Bytes{2}, "session.origin");
    }
    // A new object on the same folders sees everything written, so the data lived in the files and
    // not in the old object.
    auto store = open();
    EXPECT_EQ(store.read("pin.client-name"), secret);
    EXPECT_EQ(store.read("session.origin"), Bytes{2});
    EXPECT_EQ(store.list(), (std::set<std::string>{"pin.client-name", "session.origin"}));
    store.remove("pin.client-name");
    // The removal is visible in a store opened afterwards.
    EXPECT_EQ(open().list(), std::set<std::string>{"session.origin"});

    // Files are readable only by their owner (0600), and their folders are usable only by the
    // owner (0700).
    EXPECT_EQ(mode(store.vaultPath()), 0600u);
    EXPECT_EQ(mode(store.keyPath()), 0600u);
    EXPECT_EQ(mode(store.vaultPath().parent_path()), 0700u);
    EXPECT_EQ(mode(store.keyPath().parent_path()), 0700u);
    store.write(secret, "pin.client-name");
    // The raw vault holds neither the secret nor the account name in readable form.
    const std::string raw = stringOf(fileBytes(store.vaultPath()));
    EXPECT_EQ(raw.find("s3cr3t"), std::string::npos);
    EXPECT_EQ(raw.find("client-name"), std::string::npos) << "account names are encrypted too";
    for (const auto& entry : fs::directory_iterator(store.vaultPath().parent_path()))
        EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << "no temporary file left";
}

TEST_F(EncryptedFileStoreTest, ServicesAreSeparate) {
    auto a = open("svc.a");
    auto b = open("svc.b");
    a.write(Bytes{1}, "k");
    // With the same folders but a different service, nothing written under one service is readable
    // from the other.
    EXPECT_EQ(b.read("k"), std::nullopt);
    EXPECT_NE(a.vaultPath(), b.vaultPath());
}

TEST_F(EncryptedFileStoreTest, UnreadableVaultFailsEveryOperationAndIsKept) {
    struct Case {
        const char* name;
        std::function<void(EncryptedFileStore&)> damage;
    };
    // The damages are a flipped middle byte, a vault cut to 20 bytes, a removed key, a key
    // replaced by 32 bytes of 7, and a vault sealed for another service.
    const std::vector<Case> cases = {
        {"flipped byte", [](EncryptedFileStore& s) { auto b = fileBytes(s.vaultPath()); b[b.size() / 2] ^= 1; setFileBytes(s.vaultPath(), b); }},
        {"truncated", [](EncryptedFileStore& s) { auto b = fileBytes(s.vaultPath()); b.resize(20); setFileBytes(s.vaultPath(), b); }},
        {"key lost", [](EncryptedFileStore& s) { fs::remove(s.keyPath()); }},
        {"other key", [](EncryptedFileStore& s) { setFileBytes(s.keyPath(), Bytes(32, 7)); }},
        {"vault of another service", [this](EncryptedFileStore& s) {
             // Same key and format, but sealed for another service name.
             auto foreign = open("another.service");
             // The foreign store receives the same key first, so only the service name differs.
             fs::copy_file(s.keyPath(), foreign.keyPath());
             foreign.write(Bytes{4}, "k");
             fs::copy_file(foreign.vaultPath(), s.vaultPath(), fs::copy_options::overwrite_existing);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty root.
        fs::remove_all(root);
        auto store = open();
        store.write(Bytes{1, 2, 3}, "host-identity-key");
        c.damage(store);
        // This snapshot is taken after the damage and compared at the end, to show that no failing
        // operation rewrote the file.
        const Bytes damaged = fileBytes(store.vaultPath());
        EXPECT_EQ(failure([&] { store.read("host-identity-key"); }).status(), keychain_status::decodeFailed);
        // Each operation fails with its own call name in the error text.
        EXPECT_EQ(failure([&] { store.write(Bytes{9}, "new"); }).text(), "SecItemUpdate");
        EXPECT_EQ(failure([&] { store.remove("host-identity-key"); }).text(), "SecItemDelete");
        EXPECT_EQ(failure([&] { store.list(); }).text(), "SecItemCopyMatching(all)");
        EXPECT_EQ(fileBytes(store.vaultPath()), damaged) << "never reset";
    }
}

TEST_F(EncryptedFileStoreTest, ConcurrentWritersFromTwoObjectsLoseNothing) {
    auto a = open();
    auto b = open();
    std::thread t1([&] { for (int i = 0; i < 25; ++i) a.write(Bytes{1}, "a" + std::to_string(i)); });
    std::thread t2([&] { for (int i = 0; i < 25; ++i) b.write(Bytes{2}, "b" + std::to_string(i)); });
    t1.join();
    t2.join();
    // Fifty entries prove that neither object's writes overwrote the other object's entries.
    EXPECT_EQ(open().list().size(), 50u);
}

// A lost key file is said as such, the vault is kept, and only a deliberate
// reset starts over (keeping the unusable files aside).
TEST_F(EncryptedFileStoreTest, LostKeyIsSaidPlainlyAndResetIsDeliberate) {
    auto store = open();
    store.write(Bytes{1, 2, 3}, "pin.a");
    fs::remove(store.keyPath());
    const Bytes vault = fileBytes(store.vaultPath());
    // The read fails as vaultUnusable, with a reason saying the key disappeared and a description
    // that points to reset.
    const SecretStoreError lost = failure([&] { store.read("pin.a"); });
    EXPECT_EQ(lost.kind(), SecretStoreError::Kind::vaultUnusable);
    EXPECT_EQ(lost.text(), "SecItemCopyMatching");
    EXPECT_NE(lost.reason().find("sa clé a disparu"), std::string::npos) << lost.description();
    EXPECT_NE(lost.description().find("reset"), std::string::npos) << lost.description();
    EXPECT_EQ(failure([&] { store.write(Bytes{9}, "x"); }).kind(), SecretStoreError::Kind::vaultUnusable);
    EXPECT_EQ(fileBytes(store.vaultPath()), vault) << "nothing is reset on its own";

    // reset() starts an empty vault, and new writes work and persist. The old vault is kept aside
    // exactly once, under a ".vault.unusable-" name, with its bytes unchanged.
    store.reset();
    EXPECT_TRUE(store.list().empty());
    store.write(Bytes{4}, "pin.b");
    EXPECT_EQ(open().read("pin.b"), Bytes{4});
    std::size_t keptAside = 0;
    for (const auto& entry : fs::directory_iterator(store.vaultPath().parent_path()))
        if (entry.path().filename().string().find(".vault.unusable-") != std::string::npos) {
            ++keptAside;
            EXPECT_EQ(fileBytes(entry.path()), vault);
        }
    EXPECT_EQ(keptAside, 1u);
}

// Temporary copies a killed writer left behind are swept under the lock.
TEST_F(EncryptedFileStoreTest, StaleTemporaryCopiesAreSwept) {
    auto store = open();
    store.write(Bytes{1}, "k");
    const fs::path staleVault = store.vaultPath().string() + ".tmp-0a1b2c";
    const fs::path staleKey = store.keyPath().string() + ".tmp-3d4e5f";
    const fs::path other = store.vaultPath().parent_path() / "unrelated.tmp-1";
    // These are two stale copies named after the store's own files, plus one unrelated file with a
    // .tmp suffix.
    for (const auto& p : {staleVault, staleKey, other}) setFileBytes(p, Bytes{7});
    EXPECT_EQ(store.read("k"), Bytes{1});
    EXPECT_FALSE(fs::exists(staleVault));
    EXPECT_FALSE(fs::exists(staleKey));
    // Only temporary copies of the store's own files are swept; other files in the folder stay.
    EXPECT_TRUE(fs::exists(other));
}

// The key leaves the configuration folder (often synchronised) for the data
// folder; a vault written with the old layout still opens.
TEST_F(EncryptedFileStoreTest, KeyMovesOutOfTheConfigurationFolder) {
    const fs::path data = root / "data" / "keychain", keys = root / "data" / "keychain-keys",
                   legacy = root / "config" / "keychain";
    {
        // The three-argument form keeps the key in the given config folder, which is the old
        // layout.
        EncryptedFileStore before("ch.test.aidra", data, legacy);
        before.write(bytesOf("secret"), "session.x");
    }
    // The four-argument form takes a separate key folder and the old folder. Opening it reads the
    // old vault, moves the key, sets it to 0600 and removes the emptied old folder.
    EncryptedFileStore after("ch.test.aidra", data, keys, legacy);
    EXPECT_EQ(after.read("session.x"), bytesOf("secret"));
    EXPECT_TRUE(fs::exists(after.keyPath()));
    EXPECT_EQ(mode(after.keyPath()), 0600u);
    EXPECT_FALSE(fs::exists(legacy)) << "the old folder is gone once empty";
    // A further open on the new layout still reads the secret.
    EXPECT_EQ(EncryptedFileStore("ch.test.aidra", data, keys, legacy).read("session.x"), bytesOf("secret"));

    ::setenv("XDG_DATA_HOME", (root / "xdg-data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "xdg-config").c_str(), 1);
    const EncryptedFileStore defaults("ch.test.aidra");
    // rfind at position 0 is a prefix test: the default key path lies under XDG_DATA_HOME, in a
    // folder other than the vault's.
    EXPECT_EQ(defaults.keyPath().string().rfind((root / "xdg-data").string(), 0), 0u);
    EXPECT_NE(defaults.keyPath().parent_path(), defaults.vaultPath().parent_path());
}
