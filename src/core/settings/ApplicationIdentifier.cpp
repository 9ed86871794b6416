/*
 * Keeps the process-wide application identifier behind a mutex and derives the host and console
 * identifiers from the build's prefix.
 */
#include "core/settings/ApplicationIdentifier.hpp"

#include <mutex>

#include "aidra/BuildConfig.hpp"

namespace aidra::settings {
namespace {
std::mutex identifierMutex;
// A function-local static is built on first use, so static initialisation order does not matter.
std::string& identifierSlot() {
    static std::string identifier;
    return identifier;
}
}  // namespace

std::string hostIdentifier() { return std::string(build::kAppIdentifierPrefix) + ".aidra"; }
std::string consoleIdentifier() { return std::string(build::kAppIdentifierPrefix) + ".aidra.console"; }

void setApplicationIdentifier(std::string identifier) {
    std::lock_guard lock(identifierMutex);
    identifierSlot() = std::move(identifier);
}

std::string applicationIdentifier() {
    std::lock_guard lock(identifierMutex);
    // Returns a copy under the lock; the result is empty until an identifier is set.
    return identifierSlot();
}

}  // namespace aidra::settings
