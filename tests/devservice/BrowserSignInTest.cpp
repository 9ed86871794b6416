// The browser sign-in as the README shows it with curl: start, read the pairing code, approve
// it as the web page would, poll for the session cookie, list the seeded hosts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/http/HTTPTransport.hpp"
#include "devservice/ApiService.hpp"
#include "support/RelayHarness.hpp"

using namespace aidra;
using namespace aidra::testing;
using aidra::http::CurlHTTPTransport;
using aidra::http::HTTPRequest;
using aidra::http::HTTPResponse;

namespace {

class BrowserSignIn : public ::testing::Test {
protected:
    void SetUp() override { svc.start(); }

    HTTPResponse call(const std::string& method, const std::string& path, std::optional<nlohmann::json> body = std::nullopt,
                      std::optional<std::string> cookie = std::nullopt) {
        HTTPRequest r;
        r.method = method;
        r.url = svc.baseURL() + path;
        r.headers = {{"Accept", "application/json"}};
        if (body) {
            r.headers.emplace_back("Content-Type", "application/json");
            r.body = body->dump();
        }
        if (cookie) r.headers.emplace_back("Cookie", "aidra_session=" + *cookie);
        return http.send(r);
    }

    devservice::DevService svc{serviceOptions(false)};
    CurlHTTPTransport http;
};

TEST_F(BrowserSignIn, TheConsolesPairingCodeIsApprovedAndThePollGetsTheSession) {
    auto start = call("POST", "/api/desktop-login/start", nlohmann::json::object());
    ASSERT_EQ(start.status, 200);
    const auto login = nlohmann::json::parse(start.body);
    const std::string userCode = login.at("user_code");

    // What the console shows can be read from the service as well.
    auto pending = call("GET", "/dev/desktop-login/pending");
    ASSERT_EQ(pending.status, 200);
    const auto codes = nlohmann::json::parse(pending.body).at("pending");
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes[0].at("user_code"), userCode);
    EXPECT_GT(codes[0].at("expires_in").get<int>(), 0);

    const nlohmann::json poll{{"request_id", login.at("request_id")}, {"secret", login.at("secret")}};
    EXPECT_EQ(nlohmann::json::parse(call("POST", "/api/desktop-login/poll", poll).body).at("status"), "pending");
    EXPECT_EQ(call("POST", "/dev/desktop-login/approve", nlohmann::json{{"user_code", "00000000"}, {"email", "manon@demo.test"}}).status,
              404);
    EXPECT_EQ(call("POST", "/dev/desktop-login/approve", nlohmann::json{{"user_code", userCode}, {"email", "manon@demo.test"}}).status,
              204);
    EXPECT_TRUE(nlohmann::json::parse(call("GET", "/dev/desktop-login/pending").body).at("pending").empty());

    auto signedIn = call("POST", "/api/desktop-login/poll", poll);
    ASSERT_EQ(signedIn.status, 200);
    EXPECT_EQ(nlohmann::json::parse(signedIn.body).at("status"), "authenticated");
    const auto setCookie = signedIn.header("Set-Cookie").value_or("");
    ASSERT_EQ(setCookie.rfind("aidra_session=", 0), 0u) << setCookie;
    const std::string token = setCookie.substr(14, setCookie.find(';') - 14);

    // The seeded hosts: two enrolled Macs, offline until a host program connects for them.
    auto hosts = call("GET", "/api/hosts", std::nullopt, token);
    ASSERT_EQ(hosts.status, 200) << hosts.body;
    const auto list = nlohmann::json::parse(hosts.body);
    std::vector<std::string> names;
    for (const auto& h : list.at("hosts")) {
        names.push_back(h.at("name"));
        EXPECT_FALSE(h.at("online").get<bool>());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Mac de l’accueil", "MacBook de Sophie"}));
    // A code is approved once: the sign-in is over.
    EXPECT_EQ(nlohmann::json::parse(call("POST", "/api/desktop-login/poll", poll).body).at("status"), "expired");
}

}  // namespace
