#pragma once
// The model's inner pieces shared by its source files; not for other users.
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "console/service/ServiceResult.hpp"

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

template <class Work, class Then>
void ConsoleModel::callService(Work work, Then then) {
    using R = std::invoke_result_t<Work&>;
    using V = std::conditional_t<std::is_void_v<R>, Done, R>;
    ServiceCall::run<Work, R, V>(*io_, std::move(work),
                                 [then = std::move(then), main = main_, life = std::weak_ptr<Life>(life_)](
                                     ServiceResult<V> result) mutable {
                                     main->post([result = std::move(result), then = std::move(then), life]() mutable {
                                         if (!life.lock()) return;
                                         then(std::move(result));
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

// The APIError's message, else `fallback` (the texts the Parts give for other errors).
inline std::string messageOr(const ServiceFailure& failure, const std::string& fallback) {
    return failure.apiError() ? failure.message() : fallback;
}

}  // namespace consoleModel

}  // namespace aidra
