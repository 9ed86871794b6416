#pragma once
#include <optional>

#include <gtest/gtest.h>

namespace aidra::test {

// The error of type E that f throws, or none (with a test failure) when it throws nothing.
template <typename E, typename F>
std::optional<E> errorOf(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return e;
    }
    ADD_FAILURE() << "expected error not thrown";
    return std::nullopt;
}

}  // namespace aidra::test
