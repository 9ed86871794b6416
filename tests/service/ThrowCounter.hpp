#pragma once
#include <cstddef>

namespace aidra::testing {

// How many C++ exceptions this program has thrown so far (all threads).
std::size_t exceptionsThrown();

}  // namespace aidra::testing
