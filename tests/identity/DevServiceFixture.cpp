/*
 * Sets up the fixture: starts the development service, takes its enrolment routes and signs in as
 * the manager through the same transport the tests use, keeping the session cookie. call sends
 * every request as a JSON POST. openEnrolment and hostAnnouncing give tests an enrolment code and
 * a host present on the relay for it.
 */
#include "DevServiceFixture.hpp"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace aidra::test {

DevServiceFixture::DevServiceFixture() {
    service.start();
    routes = devservice::EnrolmentRoutes::of(service);
    const auto login = call("/api/auth/login",
                            nlohmann::json{{"email", devservice::ApiService::kManagerEmail},
                                           {"password", devservice::ApiService::kPassword}}
                                .dump());
    const auto setCookie = login.header("Set-Cookie");
    if (!setCookie) throw std::runtime_error("sign-in failed");
    // Keeps only the name=value pair before the first ';', dropping the cookie's attributes.
    cookie_ = setCookie->substr(0, setCookie->find(';'));
}

DevServiceFixture::~DevServiceFixture() { service.stop(); }

http::HTTPResponse DevServiceFixture::call(const std::string& path, const std::string& body, const std::string& cookie) {
    http::HTTPRequest request;
    request.method = "POST";
    request.url = service.baseURL() + path;
    request.headers = {{"Accept", "application/json"}, {"Content-Type", "application/json"}};
    // The login call passes no cookie, so none is sent.
    if (!cookie.empty()) request.headers.emplace_back("Cookie", cookie);
    request.body = body;
    return transport->send(request);
}

std::string DevServiceFixture::openEnrolment() {
    const auto r = call("/api/enrolment", "{}", cookie_);
    // at() throws if the answer has no "code".
    return nlohmann::json::parse(r.body).at("code").get<std::string>();
}

std::string DevServiceFixture::hostAnnouncing(const std::string& code) {
    devservice::HostPresence presence;
    presence.sessionID = devservice::randomUUID();
    // The host's own six-digit code is random and unrelated to the enrolment code.
    presence.code = devservice::randomDigits(6);
    presence.pubkey = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
    presence.enrolmentCode = code;
    service.tickets().hostOnline(presence);
    return presence.sessionID;
}

}  // namespace aidra::test
