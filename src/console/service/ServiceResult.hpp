#pragma once
// The result of one service call as a value, for the console's controllers that
// receive their answers later, on their own executor: the value, or the failure
// classified once where it was caught (the service's APIError with its ready French
// message, or any other error's description).
//
//   aidra::ServiceCall::run(*worker, [api] { return api->listWorkspaces(); },
//                           [](aidra::ServiceResult<std::vector<aidra::WorkspaceSummary>> r) {
//                               if (r.ok()) show(r.value()); else show(r.failure().message());
//                           });
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "console/service/APIError.hpp"
#include "core/dispatch/Executor.hpp"

namespace aidra {

class ServiceFailure {
public:
    // An empty pointer reads as an error without description.
    static ServiceFailure from(const std::exception_ptr& error);
    explicit ServiceFailure(APIError error);

    // The service's failure; none for any other error (an unreadable answer, ...).
    const std::optional<APIError>& apiError() const noexcept { return api_; }
    bool is(APIError::Kind kind) const noexcept { return api_ && api_->kind() == kind; }
    // The APIError's ready message, else the error's own description.
    const std::string& message() const noexcept { return message_; }
    // The original error, to rethrow where an exception is expected.
    const std::exception_ptr& exception() const noexcept { return exception_; }

private:
    ServiceFailure(std::optional<APIError> api, std::string message, std::exception_ptr exception);
    std::optional<APIError> api_;
    std::string message_;
    std::exception_ptr exception_;
};

// A call without a value succeeds with this.
using Done = std::monostate;

template <class T>
class ServiceResult {
public:
    ServiceResult(T value) : content_(std::move(value)) {}
    ServiceResult(ServiceFailure failure) : content_(std::move(failure)) {}

    bool ok() const noexcept { return content_.index() == 0; }
    const T& value() const { return std::get<0>(content_); }
    const ServiceFailure& failure() const { return std::get<1>(content_); }

private:
    std::variant<T, ServiceFailure> content_;
};

namespace ServiceCall {

// Runs the blocking `call` on `worker`; hands its value, or what it threw classified, to
// `done` on the worker's thread. A call returning void gives Done.
template <class Call, class R = std::invoke_result_t<Call>,
          class V = std::conditional_t<std::is_void_v<R>, Done, R>>
void run(Executor& worker, Call call, std::function<void(ServiceResult<V>)> done) {
    worker.post([call = std::move(call), done = std::move(done)]() mutable {
        std::optional<ServiceResult<V>> result;
        try {
            if constexpr (std::is_void_v<R>) {
                call();
                result.emplace(Done{});
            } else {
                result.emplace(call());
            }
        } catch (...) {
            result.emplace(ServiceFailure::from(std::current_exception()));
        }
        done(std::move(*result));
    });
}

}  // namespace ServiceCall
}  // namespace aidra
