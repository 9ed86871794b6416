#pragma once
// What an enrolment asks of the service. Each call answers exactly once, on any
// thread; the controller moves the answer onto its own executor.
// APIClientEnrolmentService is the implementation over the API client.
#include <functional>
#include <optional>
#include <string>

#include "console/service/ServiceRecords.hpp"
#include "console/service/ServiceResult.hpp"

namespace aidra {

class EnrolmentService {
public:
    template <class T>
    using Answer = std::function<void(ServiceResult<T>)>;

    virtual ~EnrolmentService() = default;
    // Opens an enrolment in the client workspace, or outside any (none).
    virtual void createEnrolment(std::optional<std::string> workspaceID, Answer<EnrolmentTicket> answer) = 0;
    // The grant of the ceremony session: the enrolment's code and the viewer's public key
    // (unpadded base64url).
    virtual void claimSession(std::string code, std::string publicKey, Answer<SessionGrant> answer) = 0;
    // Withdraws an enrolment on the service.
    virtual void deleteEnrolment(std::string enrolmentID, Answer<Done> answer) = 0;
};

}  // namespace aidra
