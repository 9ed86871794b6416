/*
 * Records each enrolment call with its arguments and its Answer callback in one public vector per
 * operation, instead of answering. A test then calls the stored answers whenever and in whatever
 * order it needs. Entries are added in the order the calls arrive and are never removed here, so
 * the vectors also serve as the history of calls.
 */
#pragma once
// Test support: an enrolment service whose answers the test gives later, one call at a time.
#include <optional>
#include <string>
#include <vector>

#include "console/enrolment/EnrolmentService.hpp"

namespace aidra::testing {

class DeferredEnrolmentService final : public EnrolmentService {
public:
    struct Create {
        std::optional<std::string> workspaceID;
        Answer<EnrolmentTicket> answer;
    };
    struct Claim {
        std::string code, publicKey;
        Answer<SessionGrant> answer;
    };
    struct Delete {
        std::string enrolmentID;
        Answer<Done> answer;
    };

    void createEnrolment(std::optional<std::string> workspaceID, Answer<EnrolmentTicket> answer) override {
        creates.push_back({std::move(workspaceID), std::move(answer)});
    }
    void claimSession(std::string code, std::string publicKey, Answer<SessionGrant> answer) override {
        claims.push_back({std::move(code), std::move(publicKey), std::move(answer)});
    }
    void deleteEnrolment(std::string enrolmentID, Answer<Done> answer) override {
        deletes.push_back({std::move(enrolmentID), std::move(answer)});
    }

    std::vector<Create> creates;
    std::vector<Claim> claims;
    std::vector<Delete> deletes;
};

}  // namespace aidra::testing
