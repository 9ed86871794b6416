#pragma once
#include <memory>
#include <string>

#include "core/http/HTTPTransport.hpp"
#include "devservice/ApiService.hpp"
#include "devservice/DevService.hpp"
#include "devservice/EnrolmentRoutes.hpp"

namespace aidra::test {

// A development service on a free loopback port, with a signed-in manager who
// can open enrolments.
class DevServiceFixture {
public:
    DevServiceFixture();
    ~DevServiceFixture();

    // Opens an enrolment as the manager and returns its six-digit code.
    std::string openEnrolment();
    // Puts an enrolling host on the relay's book, as its hello would; returns its session id.
    std::string hostAnnouncing(const std::string& code);

    static devservice::DevServiceOptions anyPort() {
        devservice::DevServiceOptions o;
        o.port = 0;
        return o;
    }
    devservice::DevService service{anyPort()};
    std::shared_ptr<devservice::EnrolmentRoutes> routes;
    std::shared_ptr<http::HTTPTransport> transport = std::make_shared<http::CurlHTTPTransport>();

private:
    http::HTTPResponse call(const std::string& path, const std::string& body, const std::string& cookie = {});
    std::string cookie_;
};

}  // namespace aidra::test
