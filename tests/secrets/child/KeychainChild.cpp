// Runs every store operation once in a fresh process and prints one line per
// operation: "<name> <status> <milliseconds>" (status 0 when it succeeded).
// The parent test runs it on a bus whose keyring is locked, or with no bus.
// With "--lock" it only locks the default collection (in a process of its own,
// so that the measuring run starts with a fresh view of the service).
#include <libsecret/secret.h>

#include <chrono>
#include <cstdio>
#include <functional>

#include "core/secrets/KeychainSecretStore.hpp"
#include "core/secrets/SecretServiceStore.hpp"
#include "core/secrets/SecretStoreError.hpp"

using namespace aidra;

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

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--lock") return lockDefaultCollection();
    KeychainSecretStore store("test.aidra.child", KeychainKind::dataProtection);
    const std::pair<const char*, std::function<int()>> operations[] = {
        {"read", [&] { store.read("a"); return 0; }},
        {"write", [&] { store.write(Bytes{1, 0, 2}, "a"); return 0; }},
        {"remove", [&] { store.remove("a"); return 0; }},
        {"list", [&] { store.list(); return 0; }},
        {"probe", [&] { return SecretServiceStore::probe("test.aidra.child.probe", "probe-X", bytesOf("canari")); }},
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
