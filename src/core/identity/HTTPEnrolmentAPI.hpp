#pragma once
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/http/HTTPTransport.hpp"
#include "core/identity/EnrolmentMessages.hpp"

namespace aidra {

// The host's two enrolment calls. Both throw EnrolmentFailure (or the JSON
// encoder's error, before anything is sent). Calls block their thread.
class EnrolmentAPI {
public:
    virtual ~EnrolmentAPI() = default;
    virtual EnrolmentAcceptance complete(const EnrolmentCompletion& completion, std::stop_token stop = {}) = 0;
    virtual void withdraw(const EnrolmentWithdrawal& withdrawal, std::stop_token stop = {}) = 0;
};

class HTTPEnrolmentAPI : public EnrolmentAPI {
public:
    static constexpr std::string_view completePath = "/api/enrolment/complete";
    static constexpr std::string_view withdrawPath = "/api/enrolment/withdraw";

    // Without a withdrawal address, the completion address with the withdrawal
    // path (no query, no fragment).
    HTTPEnrolmentAPI(std::string endpoint, std::optional<std::string> withdrawEndpoint,
                     std::shared_ptr<http::HTTPTransport> session);

    // The service's HTTP address of a path, from the relay's WebSocket address.
    static std::optional<std::string> apiURL(std::string_view relayAddress, std::string_view path);

    const std::string& endpoint() const { return endpoint_; }
    const std::string& withdrawEndpoint() const { return withdrawEndpoint_; }

    EnrolmentAcceptance complete(const EnrolmentCompletion& completion, std::stop_token stop = {}) override;
    void withdraw(const EnrolmentWithdrawal& withdrawal, std::stop_token stop = {}) override;

private:
    http::HTTPResponse post(const std::string& url, const Bytes& body, std::stop_token stop);

    std::string endpoint_;
    std::string withdrawEndpoint_;
    std::shared_ptr<http::HTTPTransport> session_;
};

}  // namespace aidra
