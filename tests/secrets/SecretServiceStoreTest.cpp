#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "core/secrets/KeychainSecretStore.hpp"
#include "core/secrets/SecretServiceStore.hpp"
#include "core/secrets/SecretStoreError.hpp"
#include "support/Waiter.hpp"

using namespace aidra;
using aidra::testing::kWait;

namespace {

// Whole seconds and milliseconds of the tests' ceiling, for the shell and the child program.
const std::string kWaitSeconds = std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kWait).count());
const std::string kWaitMillis = std::to_string(kWait.count());
// Ends a shell left hanging, well after every wait inside it could have ended.
const std::string kBackstop = "timeout " + std::to_string(3 * std::chrono::duration_cast<std::chrono::seconds>(kWait).count()) + " ";
// Shell that polls a condition every 0.1 s until it holds, at most the tests' ceiling.
std::string shellWaitFor(const std::string& condition) {
    return "{ n=0; until " + condition + "; do n=$((n+1)); [ $n -le " +
           std::to_string(kWait / std::chrono::milliseconds(100)) + " ] || break; sleep 0.1; done; } ";
}
// The daemon has left the bus (a call made before then may reach a daemon that is ending).
const std::string kUntilTheDaemonHasGone =
    shellWaitFor("! gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
                 "--method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets | grep -q true");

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

// What a D-Bus call waits for an answer unless told otherwise: a failure that comes sooner had
// every call bounded, however busy the machine. Where the child's calls are given the tests'
// 60-second ceiling instead, a prompt or an answer waited for would show in the status.
constexpr long kBusDefaultTimeoutMs = 25'000;

void expectAllFail(const std::map<std::string, Outcome>& outcomes, int status) {
    ASSERT_EQ(outcomes.size(), 5u);
    for (const auto& [name, o] : outcomes) {
        EXPECT_EQ(o.status, status) << name;
        EXPECT_LT(o.ms, kBusDefaultTimeoutMs) << name;
    }
}

// The start-up lines of the child ("mode", "reason", "write", "vault").
std::map<std::string, std::string> runStartup(const std::string& shell) {
    std::map<std::string, std::string> out;
    FILE* pipe = ::popen(shell.c_str(), "r");
    if (!pipe) return out;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        const auto space = text.find(' ');
        out[text.substr(0, space)] = space == std::string::npos ? "" : text.substr(space + 1);
    }
    ::pclose(pipe);
    return out;
}

struct KeyringSetUp {
    bool withCollection = true;  // else the daemon has no default collection
    bool desktop = false;        // a bus that starts services (the unlock prompter) on the test display
};

// A bus of its own that starts no service on demand, a keyring daemon of its
// own (unlocked, with a default collection), then `steps` with $pid the
// daemon's process id; the daemon is resumed and ended afterwards in every case.
std::string ownKeyring(const std::string& steps, KeyringSetUp setUp = {}) {
    static const std::string config = [] {
        const std::string path = ::testing::TempDir() + "aidra-bus-" + std::to_string(::getpid()) + ".conf";
        std::ofstream(path) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                               "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                               "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                               "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        return path;
    }();
    return (setUp.desktop ? "env LC_ALL=C NO_AT_BRIDGE=1 " + kBackstop + "dbus-run-session" : kBackstop + "dbus-run-session --config-file=" + config) +
           " -- sh -c '"
           "d=$(mktemp -d) && export HOME=$d XDG_DATA_HOME=$d/data XDG_CONFIG_HOME=$d/config XDG_RUNTIME_DIR=$d && "
           "mkdir -p $d/data/keyrings && "
           "eval $(" + std::string(setUp.withCollection ? "printf pw | gnome-keyring-daemon --unlock" : "gnome-keyring-daemon --start") +
           " --components=secrets --daemonize 2>/dev/null) && "
           "gdbus wait --session --timeout " + kWaitSeconds + " org.freedesktop.secrets && " +
           // An unlocking daemon makes its default collection a moment after it takes its name.
           (setUp.withCollection ? shellWaitFor("gdbus call --session --dest org.freedesktop.secrets --object-path "
                                                "/org/freedesktop/secrets --method org.freedesktop.Secret.Service.ReadAlias "
                                                "default | grep -q collection/") + "&& "
                                 : std::string()) +
           "pid=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
           "--method org.freedesktop.DBus.GetConnectionUnixProcessID org.freedesktop.secrets | grep -o \"[0-9]*,\" | tr -d ,) && "
           "trap \"kill -CONT $pid; kill $pid; rm -rf $d\" EXIT && " + (setUp.desktop ? "" : "unset DISPLAY && ") +
           steps + "' 2>/dev/null";
}

const std::string kChild = AIDRA_KEYCHAIN_CHILD;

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
    // A keyring of its own on a bus of its own, locked before the child starts.
    expectAllFail(runChild(ownKeyring(kChild + " --lock && " + kChild + " --timeout-ms " + kWaitMillis)),
                  keychain_status::collectionLocked);
}

// A frozen daemon (SIGSTOP) answers nothing: connecting and every call are
// bounded, and the failure says the service hangs.
TEST(KeychainSecretStore, FrozenServiceIsReportedAsHungWithinTheTimeout) {
    expectAllFail(runChild(ownKeyring("kill -STOP $pid && " + kChild + " --timeout-ms 300")), keychain_status::notResponding);
}

TEST(KeychainSecretStore, StoppedServiceFailsFast) {
    expectAllFail(
        runChild(ownKeyring("kill $pid && " + kUntilTheDaemonHasGone + "&& " + kChild + " --timeout-ms " + kWaitMillis)),
        keychain_status::noService);
}

// At start-up a keyring that is locked (after the unlock request: no desktop
// prompt can be shown here, which the service reports as refused), absent
// (no default collection), stopped or frozen gives "not ready": the
// store stays on the Secret Service, says so plainly, and nothing is written
// to the encrypted file store. The frozen one's start-up ("took", without the bus and daemon
// set-up) ends before the bus's default timeout: every call is bounded.
TEST(KeychainStartup, NotReadyKeyringNeverFallsBack) {
    struct Case {
        const char* name;
        std::string steps;
        std::int32_t status;
        KeyringSetUp setUp = {};
    };
    const std::string startup = "s=$(date +%s%N); " + kChild + " --startup ";
    const std::string took = "; echo took $(( ($(date +%s%N) - s) / 1000000 ))";
    const Case cases[] = {
        {"locked", kChild + " --lock && " + startup + kWaitMillis + took, keychain_status::userCanceled},
        {"absent", startup + kWaitMillis + took, keychain_status::noDefaultCollection, {.withCollection = false}},
        {"stopped", "kill $pid && " + kUntilTheDaemonHasGone + "&& " + startup + kWaitMillis + took, keychain_status::noService},
        {"frozen", "kill -STOP $pid && " + startup + "300" + took, keychain_status::notResponding},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto lines = runStartup(ownKeyring(c.steps, c.setUp));
        ASSERT_FALSE(lines["took"].empty());
        if (c.status == keychain_status::notResponding) {
            EXPECT_LT(std::stol(lines["took"]), kBusDefaultTimeoutMs);
        }
        EXPECT_EQ(lines["mode"], "notReady");
        EXPECT_NE(lines["reason"].find(*keychain_status::plainReason(c.status)), std::string::npos) << lines["reason"];
        EXPECT_EQ(lines["write"].rfind(std::to_string(static_cast<int>(SecretStoreError::Kind::notReady)) + " ", 0), 0u)
            << lines["write"];
        EXPECT_NE(lines["write"].find("trousseau pas prêt : "), std::string::npos) << lines["write"];
        EXPECT_EQ(lines["vault"], "0");
    }
}

// A locked keyring at start-up raises the desktop's own unlock prompt; once the
// person answers it (typed here on the test display), the keyring is used. The prompter
// is a program the bus starts, which may take a while on a busy machine.
TEST(KeychainStartup, LockedKeyringAsksTheDesktopToUnlock) {
    if (!std::getenv("DISPLAY") || std::system("command -v xdotool >/dev/null") != 0)
        GTEST_SKIP() << "needs the test display of scripts/with-test-services.sh and xdotool";
    const std::string answerThePrompt =
        shellWaitFor("w=$(xdotool search --onlyvisible --name \"Unlock\" 2>/dev/null | head -1); [ -n \"$w\" ]") +
        "; [ -n \"$w\" ] && xdotool windowfocus --sync $w && xdotool type --delay 10 pw && xdotool key Return; ";
    auto lines = runStartup(ownKeyring(kChild + " --lock && { (" + answerThePrompt + ") >/dev/null 2>&1 & " + kChild +
                                           " --startup " + kWaitMillis + "; wait; }",
                                       {.desktop = true}));
    EXPECT_EQ(lines["mode"], "dataProtection") << lines["reason"];
    EXPECT_EQ(lines["write"], "ok 0 -");
}

TEST(KeychainStartup, ReadyKeyringIsUsedAsIs) {
    auto lines = runStartup(ownKeyring(kChild + " --startup " + kWaitMillis));
    EXPECT_EQ(lines["mode"], "dataProtection");
    EXPECT_EQ(lines["write"], "ok 0 -");
    EXPECT_EQ(lines["vault"], "0");
}

TEST(KeychainSecretStore, MissingBusFailsFast) {
    const std::string shell =
        "env -u DISPLAY DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/aidra-bus " + kBackstop + kChild + " --timeout-ms " +
        kWaitMillis + " 2>/dev/null";
    expectAllFail(runChild(shell), keychain_status::noService);
}
