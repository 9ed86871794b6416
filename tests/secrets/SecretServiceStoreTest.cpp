#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "core/secrets/KeychainSecretStore.hpp"
#include "core/secrets/SecretServiceStore.hpp"
#include "core/secrets/SecretStoreError.hpp"

using namespace aidra;

namespace {

// These tests need the private bus and unlocked keyring of scripts/with-test-services.sh.
void requireBus() {
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under scripts/with-test-services.sh";
}

std::string uniqueService(const char* name) {
    return std::string("test.aidra.") + name + "." + std::to_string(::getpid());
}

struct Outcome {
    int status;
    long ms;
};

// Runs the child program in the given shell environment; returns its lines by operation.
std::map<std::string, Outcome> runChild(const std::string& shell) {
    std::map<std::string, Outcome> out;
    FILE* pipe = ::popen(shell.c_str(), "r");
    if (!pipe) return out;
    char line[256];
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream in(line);
        std::string name;
        Outcome o{};
        if (in >> name >> o.status >> o.ms) out[name] = o;
    }
    ::pclose(pipe);
    return out;
}

void expectAllFailFast(const std::map<std::string, Outcome>& outcomes, int status) {
    ASSERT_EQ(outcomes.size(), 5u);
    for (const auto& [name, o] : outcomes) {
        EXPECT_EQ(o.status, status) << name;
        EXPECT_LT(o.ms, 2000) << name;
    }
}

}  // namespace

TEST(KeychainSecretStore, BinaryBlobsRoundTripReplaceListAndDelete) {
    requireBus();
    KeychainSecretStore store(uniqueService("roundtrip"), KeychainKind::dataProtection);
    KeychainSecretStore other(store.service() + ".other", KeychainKind::dataProtection);
    EXPECT_EQ(store.read("absent"), std::nullopt);
    store.remove("absent");
    EXPECT_TRUE(store.list().empty());

    const Bytes blob{0x00, 0xff, 0x10, 0x80, 0x00};
    store.write(blob, "pin.a");
    store.write(Bytes{}, "empty");
    other.write(Bytes{9}, "pin.a");
    EXPECT_EQ(store.read("pin.a"), blob);
    EXPECT_EQ(store.read("empty"), Bytes{});

    store.write(Bytes{0, 0, 7}, "pin.a");
    EXPECT_EQ(store.read("pin.a"), (Bytes{0, 0, 7}));
    EXPECT_EQ(store.list(), (std::set<std::string>{"pin.a", "empty"}));
    EXPECT_EQ(other.read("pin.a"), Bytes{9});

    store.remove("pin.a");
    store.remove("empty");
    other.remove("pin.a");
    EXPECT_EQ(store.read("pin.a"), std::nullopt);
    EXPECT_TRUE(store.list().empty());
}

TEST(KeychainSecretStore, ProbeLeavesNoItem) {
    requireBus();
    const std::string service = uniqueService("probe");
    EXPECT_EQ(SecretServiceStore::probe(service, "probe-1", bytesOf("canari")), 0);
    EXPECT_TRUE(SecretServiceStore(service).list().empty());
}

TEST(KeychainSecretStore, LockedCollectionFailsFastWithoutPrompt) {
    requireBus();
    // A keyring of its own on a bus of its own, locked before the child starts.
    const std::string shell =
        "timeout 20 dbus-run-session -- sh -c '"
        "d=$(mktemp -d) && export HOME=$d XDG_DATA_HOME=$d/data XDG_RUNTIME_DIR=$d && mkdir -p $d/data/keyrings && "
        "eval $(printf pw | gnome-keyring-daemon --unlock --components=secrets --daemonize 2>/dev/null) && "
        AIDRA_KEYCHAIN_CHILD " --lock && "
        "unset DISPLAY && " AIDRA_KEYCHAIN_CHILD "; rm -rf $d' 2>/dev/null";
    expectAllFailFast(runChild(shell), keychain_status::collectionLocked);
}

TEST(KeychainSecretStore, MissingBusFailsFast) {
    const std::string shell =
        "env -u DISPLAY DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/aidra-bus timeout 20 " AIDRA_KEYCHAIN_CHILD
        " 2>/dev/null";
    expectAllFailFast(runChild(shell), keychain_status::noService);
}
