#pragma once
#include "console/service/APIError.hpp"

#include <gtest/gtest.h>

namespace aidra::testing {

// The APIError that `f` throws; a test failure when it throws none.
template <class F>
APIError caughtAPIError(F&& f) {
    try {
        f();
    } catch (const APIError& e) {
        return e;
    }
    ADD_FAILURE() << "no APIError";
    return APIError(APIError::Kind::unexpected, -1, std::nullopt, "");
}

}  // namespace aidra::testing
