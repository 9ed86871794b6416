#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "core/dispatch/Executor.hpp"

namespace aidra {

// How a ping book counts and prunes.
struct PingPolicy {
    std::uint64_t firstEcho = 0;
    // Pruning starts once more entries than this wait (0: at every ping).
    std::size_t keptBeforePruning = 0;
    // Entries sent this long ago or longer are pruned.
    Duration pruneAge = std::chrono::seconds(120);
};

// The pings one end sent and not yet saw answered: echo numbers handed out in order, each
// with the time it left, and the round trip that its pong reports once. Old entries are
// pruned, never answered late. Safe from any thread.
class PingBook {
public:
    explicit PingBook(PingPolicy policy = {}) : policy_(policy), nextEcho_(policy.firstEcho) {}

    // The next echo number (wrapping at the top of its range), recorded as sent at `now`.
    std::uint64_t issue(TimePoint now);
    // The round trip of the ping this pong echoes, once; none for an unknown echo.
    std::optional<Duration> answer(std::uint64_t echo, TimePoint now);
    std::size_t size() const;

private:
    const PingPolicy policy_;
    mutable std::mutex lock_;
    std::uint64_t nextEcho_;
    std::map<std::uint64_t, TimePoint> sentAt_;
};

}  // namespace aidra
