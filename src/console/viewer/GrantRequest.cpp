/*
 * Wraps a blocking grant request so that it runs on a worker executor and answers through its
 * callback.
 */
#include "console/viewer/GrantRequest.hpp"

#include <utility>

namespace aidra {

GrantFunction grantOnWorker(ExecutorRef worker, std::function<SessionGrant(const std::string& publicKey)> request) {
    return [worker = std::move(worker), request = std::move(request)](std::string publicKey, GrantAnswer answer) {
        // The key is moved into the task; the grant or its classified failure is passed to answer.
        ServiceCall::run(
            *worker, [request, key = std::move(publicKey)] { return request(key); },
            std::function<void(ServiceResult<SessionGrant>)>(std::move(answer)));
    };
}

}  // namespace aidra
