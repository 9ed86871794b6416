#pragma once
// Test support: the person's terminal as the program's terminal side sees it: a width the test
// sets (a resize is a new value), and the lines the test types, numbered as a real terminal
// numbers them: a line typed now carries the number of the last discard.
#include <atomic>
#include <string>

#include "core/host/TerminalDevice.hpp"

namespace aidra::testing {

class FakeTerminalDevice : public TerminalDevice {
public:
    std::atomic<int> width{defaultColumns};
    std::atomic<int> discards{0};

    int columns() const override { return width; }
    std::uint64_t discardTypedAhead() override {
        ++discards;
        return ++generation_;
    }
    // A line the person completes now.
    TypedLine typed(std::string text) const { return {std::move(text), generation_}; }

private:
    std::atomic<std::uint64_t> generation_{0};
};

}  // namespace aidra::testing
