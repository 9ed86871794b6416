// The transport verifies the service's certificate and its name: a certificate the
// system store does not know, or one for another name, gets no answer.
#include "console/service/APIClient.hpp"
#include "devservice/ApiService.hpp"
#include "service/CaughtAPIError.hpp"

#include <gtest/gtest.h>

using namespace aidra;

namespace {

// Paths are built under AIDRA_SOURCE_DIR, so that macro must be defined when this source is
// compiled.
std::string tlsFile(const std::string& name) { return std::string(AIDRA_SOURCE_DIR) + "/tests/support/tls/" + name; }

// Returns the kind of the HTTPTransportError raised by a bare request; a request that is answered
// records a failure and returns other, so the caller's comparison with tls fails too.
http::HTTPTransportError::Kind failureKind(http::HTTPTransport& t, const std::string& url) {
    http::HTTPRequest r;
    r.url = url;
    try {
        t.send(r);
    } catch (const http::HTTPTransportError& e) {
        return e.kind();
    }
    ADD_FAILURE() << "answered";
    return http::HTTPTransportError::Kind::other;
}

}  // namespace

TEST(TLSVerification, UnknownCertificatesAndWrongNamesAreRefused) {
    for (const char* certificate : {"server", "wrong-name"}) {
        // Port 0 lets the service choose a free port, which baseURL then reports.
        devservice::DevService service({.address = "127.0.0.1", .port = 0, .threads = 2,
                                        .tlsCertificateChainFile = tlsFile(std::string(certificate) + ".pem"),
                                        .tlsPrivateKeyFile = tlsFile(std::string(certificate) + ".key")});
        service.start();
        const std::string url = service.baseURL() + "/api/me";
        ASSERT_EQ(url.rfind("https://", 0), 0u);
        // The default transport trusts only the system store, so both certificates fail with a tls
        // error.
        http::CurlHTTPTransport system;
        EXPECT_EQ(failureKind(system, url), http::HTTPTransportError::Kind::tls) << certificate;
        // With the test CA trusted, the "server" certificate passes TLS and the request reaches
        // /api/me, whose unauthenticated error shows the handshake succeeded; "wrong-name" still
        // fails at TLS because its name does not match.
        http::CurlHTTPTransport trustingTestCA({.idleTimeout = std::chrono::seconds(20), .caFile = tlsFile("ca.pem")});
        if (std::string(certificate) == "server") {
            APIClient client(ServerEndpoint::parse(service.baseURL()), std::make_shared<http::CurlHTTPTransport>(trustingTestCA),
                             std::nullopt, APIClient::consoleUserAgent());
            EXPECT_EQ(aidra::testing::caughtAPIError([&] { client.me(); }).kind(), APIError::Kind::unauthenticated);
        } else {
            EXPECT_EQ(failureKind(trustingTestCA, url), http::HTTPTransportError::Kind::tls);
        }
        service.stop();
    }
}
