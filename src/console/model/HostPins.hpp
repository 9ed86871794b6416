#pragma once
// What the model does with the console's pinned host keys. The pin store will
// take this place; until then the application passes an adapter over it.
#include <set>
#include <string>
#include <string_view>

namespace aidra {

class HostPins {
public:
    virtual ~HostPins() = default;
    // Host ids with a pinned key; throws on a keychain failure.
    virtual std::set<std::string> pinnedHostIDs() const = 0;
    // Forgets the host's key; no pin is no error; throws on a keychain failure.
    virtual void unpin(std::string_view hostID) const = 0;
};

}  // namespace aidra
