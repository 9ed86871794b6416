#pragma once
// How a viewer session asks the service for its grant: a function the owner gives, which
// binds the host id, the forced reason or the session code, takes the viewer's public key
// (unpadded base64url) and answers once, from any thread. It must return at once: the
// request itself runs elsewhere (grantOnWorker runs a blocking service call on a worker).
//
//   auto grant = aidra::grantOnWorker(worker, [api, hostID](const std::string& key) {
//       return api->requestSession(hostID, key);
//   });
#include <functional>
#include <string>

#include "console/service/ServiceRecords.hpp"
#include "console/service/ServiceResult.hpp"
#include "core/dispatch/Executor.hpp"

namespace aidra {

using GrantAnswer = std::function<void(ServiceResult<SessionGrant>)>;
using GrantFunction = std::function<void(std::string publicKey, GrantAnswer answer)>;

// A grant function that runs `request` (blocking, throwing) on `worker` and answers there
// with its grant or its failure classified.
GrantFunction grantOnWorker(ExecutorRef worker, std::function<SessionGrant(const std::string& publicKey)> request);

}  // namespace aidra
