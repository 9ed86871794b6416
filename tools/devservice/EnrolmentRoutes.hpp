#pragma once
// The host's enrolment calls in the development service:
//   POST /api/enrolment/complete  — an open enrolment's code, the enrolling host's relay
//       session (its hello carried the code), and an Ed25519 signature of the enrolment
//       transcript under the shared constants; answers 201 with the acceptance.
//   POST /api/enrolment/withdraw  — undoes an accepted enrolment: the host id and the
//       exact values of the accepted completion, signature included.
// Each code is accepted once. Faults can be injected per call.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "devservice/DevService.hpp"

namespace aidra::devservice {

class EnrolmentRoutes {
public:
    struct Fault {
        int status = 500;
        std::string body;
        int times = -1;  // -1: until cleared
    };
    struct Accepted {
        std::string hostID, code, identity, sessionID, name;
        bool forceAllowed = false;  // what the service answered
        bool withdrawn = false;
    };

    explicit EnrolmentRoutes(DevService& service);
    static std::shared_ptr<EnrolmentRoutes> of(DevService& service);

    // "complete" or "withdraw".
    void inject(const std::string& call, Fault fault);
    void clearFaults();
    // Whether the service lets forced sessions on the hosts it enrols (on by default).
    void setForceAllowedByService(bool allowed);

    std::vector<Accepted> accepted() const;
    int completionCount() const;
    int withdrawalCount() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace aidra::devservice
