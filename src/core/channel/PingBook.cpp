/*
 * Records each ping's send time under its echo number, and pairs a pong with that entry once.
 */
#include "core/channel/PingBook.hpp"

namespace aidra {

std::uint64_t PingBook::issue(TimePoint now) {
    std::lock_guard lk(lock_);
    const std::uint64_t echo = nextEcho_++;
    sentAt_[echo] = now;
    // Pruning runs only past keptBeforePruning entries and drops those at least pruneAge old.
    if (sentAt_.size() > policy_.keptBeforePruning)
        std::erase_if(sentAt_, [&](const auto& entry) { return entry.second <= now - policy_.pruneAge; });
    return echo;
}

std::optional<Duration> PingBook::answer(std::uint64_t echo, TimePoint now) {
    std::lock_guard lk(lock_);
    const auto it = sentAt_.find(echo);
    if (it == sentAt_.end()) return std::nullopt;
    const Duration rtt = now - it->second;
    // Erased on the first answer, so a repeated pong yields none.
    sentAt_.erase(it);
    return rtt;
}

std::size_t PingBook::size() const {
    std::lock_guard lk(lock_);
    return sentAt_.size();
}

}  // namespace aidra
