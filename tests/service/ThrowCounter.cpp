// Counts thrown exceptions by standing in for the runtime's exception allocator,
// which every throw calls once, and handing over to the real one.
#include "service/ThrowCounter.hpp"

#include <dlfcn.h>

#include <atomic>

namespace {
std::atomic<std::size_t> thrown{0};
}

extern "C" void* __cxa_allocate_exception(std::size_t size) noexcept {
    using Allocate = void* (*)(std::size_t) noexcept;
    static const auto real = reinterpret_cast<Allocate>(::dlsym(RTLD_NEXT, "__cxa_allocate_exception"));
    thrown.fetch_add(1, std::memory_order_relaxed);
    return real(size);
}

namespace aidra::testing {
std::size_t exceptionsThrown() { return thrown.load(std::memory_order_relaxed); }
}  // namespace aidra::testing
