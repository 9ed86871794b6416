/*
 * Adapts the blocking API client to the asynchronous EnrolmentService interface: each method
 * builds a lambda holding a copy of the client pointer and its moved arguments, and hands it with
 * the answer to ServiceCall::run on the worker executor.
 */
#include "console/enrolment/APIClientEnrolmentService.hpp"

namespace aidra {

APIClientEnrolmentService::APIClientEnrolmentService(std::shared_ptr<APIClient> api, ExecutorRef worker)
    : api_(std::move(api)), worker_(std::move(worker)) {}

void APIClientEnrolmentService::createEnrolment(std::optional<std::string> workspaceID, Answer<EnrolmentTicket> answer) {
    ServiceCall::run(
        *worker_,
        [api = api_, workspaceID = std::move(workspaceID)] {
            // The view points into the lambda's own copy of the workspace id, so it stays valid
            // for the whole blocking call; an empty optional stays empty rather than becoming an
            // empty string.
            return api->createEnrolment(workspaceID ? std::optional<std::string_view>(*workspaceID) : std::nullopt);
        },
        std::move(answer));
}

void APIClientEnrolmentService::claimSession(std::string code, std::string publicKey, Answer<SessionGrant> answer) {
    ServiceCall::run(
        *worker_, [api = api_, code = std::move(code), key = std::move(publicKey)] { return api->claimSession(code, key); },
        std::move(answer));
}

void APIClientEnrolmentService::deleteEnrolment(std::string enrolmentID, Answer<Done> answer) {
    // The lambda returns nothing; the answer is still typed Done, so the caller learns only that
    // the deletion finished or failed.
    ServiceCall::run(*worker_, [api = api_, id = std::move(enrolmentID)] { api->deleteEnrolment(id); }, std::move(answer));
}

}  // namespace aidra
