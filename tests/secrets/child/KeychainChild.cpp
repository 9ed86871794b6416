// Runs in a fresh process, on the bus and keyring its parent test set up:
//   (no option)          every store operation once, one line per operation:
//                        "<name> <status> <milliseconds>" (status 0 when it succeeded);
//   --timeout-ms N       the same with a store bounded by N milliseconds;
//   --startup [N]        the host side's start-up (unlock request, probe, decision,
//                        store) bounded by N milliseconds, then one write:
//                        "mode <case>", "reason <text>", "write <kind> <status> <text>"
//                        (through the store the mode calls for, bounded by N),
//                        "vault <0|1>" (whether an encrypted file store vault exists);
//   --lock               only locks the default collection (in a process of its own,
//                        so that the measuring run starts with a fresh view of the service).
#include <libsecret/secret.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "core/secrets/EncryptedFileStore.hpp"
#include "core/secrets/HostKeychain.hpp"
#include "core/secrets/SecretServiceStore.hpp"
#include "core/secrets/SecretStoreError.hpp"

using namespace aidra;

namespace {

int lockDefaultCollection() {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (!service) return 2;
    SecretCollection* collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    if (!collection) return 3;
    GList* objects = g_list_append(nullptr, collection);
    const int locked = secret_service_lock_sync(service, objects, nullptr, nullptr, &error);
    g_list_free(objects);
    return locked > 0 ? 0 : 4;
}

const char* caseName(KeychainMode::Case c) {
    switch (c) {
    case KeychainMode::Case::fallback: return "fallback";
    case KeychainMode::Case::unavailable: return "unavailable";
    case KeychainMode::Case::dataProtection: return "dataProtection";
    case KeychainMode::Case::notReady: return "notReady";
    }
    return "?";
}

int startup(std::chrono::milliseconds timeout) {
    const std::string service = "test.aidra.child";
    const auto status = KeychainProbe::run(service + ".probe", timeout, timeout);
    HostKeychain keychain(service, KeychainCapability::current(status), [](const std::string&) {});
    std::printf("mode %s\nreason %s\n", caseName(keychain.mode().kind()), keychain.mode().reason().c_str());
    try {
        openStore(keychain.mode(), service, timeout)->write(Bytes{1}, "host-identity-key");
        std::printf("write ok 0 -\n");
    } catch (const SecretStoreError& e) {
        std::printf("write %d %d %s\n", static_cast<int>(e.kind()), e.status(), e.description().c_str());
    }
    std::printf("vault %d\n", std::filesystem::exists(EncryptedFileStore(service).vaultPath()) ? 1 : 0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--lock") == 0) return lockDefaultCollection();
    std::chrono::milliseconds timeout = SecretServiceStore::defaultTimeout;
    if (argc > 2) timeout = std::chrono::milliseconds(std::stol(argv[2]));
    if (argc > 1 && std::strcmp(argv[1], "--startup") == 0) return startup(timeout);
    SecretServiceStore store("test.aidra.child", timeout);
    const std::pair<const char*, std::function<int()>> operations[] = {
        {"read", [&] { store.read("a"); return 0; }},
        {"write", [&] { store.write(Bytes{1, 0, 2}, "a"); return 0; }},
        {"remove", [&] { store.remove("a"); return 0; }},
        {"list", [&] { store.list(); return 0; }},
        {"probe", [&] { return SecretServiceStore::probe("test.aidra.child.probe", "probe-X", bytesOf("canari"), timeout); }},
    };
    for (const auto& [name, op] : operations) {
        const auto start = std::chrono::steady_clock::now();
        int status = 0;
        try {
            status = op();
        } catch (const SecretStoreError& e) {
            status = e.status();
        }
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        std::printf("%s %d %lld\n", name, status, static_cast<long long>(ms));
    }
    return 0;
}
