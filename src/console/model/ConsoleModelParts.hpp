#pragma once
// The model's inner pieces shared by its source files; not for other users.
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "console/model/ConsoleModel.hpp"

namespace aidra {

// A chain of steps that can be cancelled: the refresh loop, the browser poll.
// Touched on the model's thread only.
struct ConsoleModel::Task {
    bool cancelled = false;
    std::shared_ptr<Timer> sleeping;

    void cancel() {
        cancelled = true;
        if (sleeping) sleeping->cancel();
        sleeping.reset();
    }
};

// What a blocking service call gave: its value, or what it threw.
template <class T>
struct ConsoleModel::Result {
    std::optional<T> value;
    std::exception_ptr error;

    bool ok() const { return value.has_value(); }
};

// Announces the changes of one step once, when the outermost batch ends.
class ConsoleModel::Batch {
public:
    explicit Batch(ConsoleModel& model) : model_(model) { ++model_.batchDepth_; }
    ~Batch() {
        if (--model_.batchDepth_ == 0) model_.publish();
    }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

private:
    ConsoleModel& model_;
};

// The state of one browser sign-in's poll task.
struct ConsoleModel::BrowserPoll {
    TaskRef task;
    std::shared_ptr<APIClient> client;  // the client that receives the session token
    DesktopLogin login;
    std::int64_t epoch = 0;
    int count = 0;
};

template <class Work, class Done>
void ConsoleModel::callService(Work work, Done done) {
    using R = std::invoke_result_t<Work&>;
    using V = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
    io_->post([work = std::move(work), done = std::move(done), main = main_,
               life = std::weak_ptr<Life>(life_)]() mutable {
        Result<V> result;
        try {
            if constexpr (std::is_void_v<R>) {
                work();
                result.value.emplace();
            } else {
                result.value.emplace(work());
            }
        } catch (...) {
            result.error = std::current_exception();
        }
        main->post([result = std::move(result), done = std::move(done), life]() mutable {
            if (!life.lock()) return;
            done(std::move(result));
        });
    });
}

template <class T>
void ConsoleModel::assign(T& field, T value) {
    if (field == value) return;
    field = std::move(value);
    dirty_ = true;
}

namespace consoleModel {

// The APIError inside, if that is what was thrown.
std::optional<APIError> apiError(const std::exception_ptr& error);
// The APIError's message, else `fallback`.
std::string messageOr(const std::exception_ptr& error, const std::string& fallback);
// The APIError's message, else the exception's own text.
std::string description(const std::exception_ptr& error);

}  // namespace consoleModel

}  // namespace aidra
