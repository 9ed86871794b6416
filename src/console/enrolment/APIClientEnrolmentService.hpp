#pragma once
// The enrolment calls over the service's API client: each blocking call runs on the
// worker executor, which answers from its own thread.
//
//   auto service = std::make_shared<aidra::APIClientEnrolmentService>(model.api(), worker);
#include <memory>

#include "console/enrolment/EnrolmentService.hpp"
#include "console/service/APIClient.hpp"

namespace aidra {

class APIClientEnrolmentService final : public EnrolmentService {
public:
    APIClientEnrolmentService(std::shared_ptr<APIClient> api, ExecutorRef worker);

    const std::shared_ptr<APIClient>& client() const noexcept { return api_; }

    void createEnrolment(std::optional<std::string> workspaceID, Answer<EnrolmentTicket> answer) override;
    void claimSession(std::string code, std::string publicKey, Answer<SessionGrant> answer) override;
    void deleteEnrolment(std::string enrolmentID, Answer<Done> answer) override;

private:
    std::shared_ptr<APIClient> api_;
    ExecutorRef worker_;
};

}  // namespace aidra
