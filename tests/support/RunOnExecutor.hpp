#pragma once
// Test support: runs work on a manual executor and waits for it, so calls that block
// until their component's queue has run them (a decoder's configure, for one) can be
// made from a test that drives that executor itself.
#include <exception>

#include "core/dispatch/ManualExecutor.hpp"

namespace aidra::testing {

template <class F>
void runOn(ManualExecutor& ex, F&& work) {
    std::exception_ptr error;
    ex.post([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
    });
    ex.runUntilIdle();
    if (error) std::rethrow_exception(error);
}

}  // namespace aidra::testing
