#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/dispatch/ObserverList.hpp"

namespace aidra {
namespace {

// An observer may drop another one (whose owner may be going) or add one while they are told.
TEST(ObserverList, ObserversRemovedWhileToldAreNotCalledAndNewOnesWaitForTheNextChange) {
    ObserverList list;
    std::vector<std::string> calls;
    ObserverList::ID second = 0;
    list.add([&] {
        calls.push_back("first");
        list.remove(second);
        list.add([&] { calls.push_back("added"); });
    });
    second = list.add([&] { calls.push_back("second"); });
    list.notify();
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
    calls.clear();
    list.notify();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "added"}));
}

}  // namespace
}  // namespace aidra
