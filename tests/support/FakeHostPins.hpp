#pragma once
// Test support: pinned host ids in memory; can be made to fail like a locked keychain.
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/model/HostPins.hpp"

namespace aidra::testing {

class FakeHostPins final : public HostPins {
public:
    std::set<std::string> pinnedHostIDs() const override {
        if (failing) throw std::runtime_error("trousseau verrouillé");
        return pinned;
    }
    void unpin(std::string_view hostID) const override {
        unpinned.emplace_back(hostID);
        if (failing) throw std::runtime_error("trousseau verrouillé");
        pinned.erase(std::string(hostID));
    }

    mutable std::set<std::string> pinned;
    mutable std::vector<std::string> unpinned;  // every unpin call, in order
    bool failing = false;
};

}  // namespace aidra::testing
