#pragma once
// Test support: what a host session runtime presented, from any thread, waited on with
// deadlines; and the consent questions it asked.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/host/AgentRuntime.hpp"
#include "support/Waiter.hpp"

namespace aidra::testing {

class RuntimeEvents : public std::enable_shared_from_this<RuntimeEvents> {
public:
    // The closure for the runtime; it keeps these events alive.
    AgentRuntime::Present present() {
        return [self = shared_from_this()](const SessionEvent& e) { self->w_.update([&] { self->events_.push_back(e); }); };
    }
    AgentRuntime::ConsentRequested consent() {
        return [self = shared_from_this()](const AgentRuntime::ConsentQuestion& q) {
            self->w_.update([&] {
                self->asked_.push_back(q.words);
                self->ids_.push_back(q.id);
            });
        };
    }

    template <class E>
    std::vector<E> all() {
        std::lock_guard lk(w_.mutex());
        std::vector<E> out;
        for (const auto& e : events_)
            if (auto* x = std::get_if<E>(&e)) out.push_back(*x);
        return out;
    }
    template <class E>
    std::size_t count() {
        return all<E>().size();
    }
    // Waits until at least `n` events of kind E were presented.
    template <class E>
    bool waitFor(std::size_t n = 1, std::chrono::milliseconds within = kWait) {
        return w_.until(
            [&] {
                std::size_t k = 0;
                for (const auto& e : events_) k += std::holds_alternative<E>(e) ? 1 : 0;
                return k >= n;
            },
            within);
    }
    // Waits until at least `n` events of kinds E or F together were presented.
    template <class E, class F>
    bool waitForEither(std::size_t n = 1) {
        return w_.until([&] {
            std::size_t k = 0;
            for (const auto& e : events_) k += std::holds_alternative<E>(e) || std::holds_alternative<F>(e) ? 1 : 0;
            return k >= n;
        });
    }
    bool waitForQuestions(std::size_t n) {
        return w_.until([&] { return asked_.size() >= n; });
    }
    // The four words of each question asked.
    std::vector<std::string> questions() {
        std::lock_guard lk(w_.mutex());
        return asked_;
    }
    // The id of question i (the last one by default), which its answer names.
    std::uint64_t question(std::optional<std::size_t> i = std::nullopt) {
        std::lock_guard lk(w_.mutex());
        if (ids_.empty()) return 0;
        return ids_.at(i.value_or(ids_.size() - 1));
    }
    std::vector<std::string> names() {
        std::lock_guard lk(w_.mutex());
        std::vector<std::string> out;
        for (const auto& e : events_) out.emplace_back(caseName(e));
        return out;
    }

private:
    Waiter w_;
    std::vector<SessionEvent> events_;
    std::vector<std::string> asked_;
    std::vector<std::uint64_t> ids_;
};

}  // namespace aidra::testing
