#include <gtest/gtest.h>

#include <chrono>

#include "core/session/ServiceStatusReader.hpp"
#include "session/LoopbackHTTPServer.hpp"

namespace aidra {
namespace {

using testing::LoopbackHTTPServer;

const std::string notice =
    "Une maintenance est préparée. Les interventions en cours peuvent se terminer. Réessayez après le redémarrage "
    "pour une nouvelle demande.";

TEST(ServiceStatusReaderTest, AvailabilityURLTable) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"wss://relay.example.ch:8443/ws/agent?ticket=abc#frag", "https://relay.example.ch:8443/api/availability"},
        {"https://aidra.example.ch", "https://aidra.example.ch/api/availability"},
        {"https://aidra.example.ch/some/path/", "https://aidra.example.ch/api/availability"},
        {"ws://localhost:8787", "http://localhost:8787/api/availability"},
        {"http://127.0.0.1:8787/x", "http://127.0.0.1:8787/api/availability"},
        {"http://[::1]:8787", "http://[::1]:8787/api/availability"},
        {"http://example.ch", std::nullopt},
        {"http://127.0.0.2", std::nullopt},
        {"ws://relay.example.ch", std::nullopt},
        {"https://user@aidra.example.ch", std::nullopt},
        {"https://user:secret@aidra.example.ch", std::nullopt},
        {"https://:secret@aidra.example.ch", std::nullopt},
        {"ftp://aidra.example.ch", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"HTTPS://aidra.example.ch", std::nullopt},  // schemes compare exactly
        {"WSS://aidra.example.ch", std::nullopt},
        {"aidra.example.ch", std::nullopt},
        {"", std::nullopt},
        {"https://", std::nullopt},
    };
    for (const auto& [address, expected] : cases)
        EXPECT_EQ(ServiceStatusReader::availabilityURL(address), expected) << address;
}

TEST(ServiceStatusReaderTest, DrainingAnswerGivesNoticeAndRequestIsPlain) {
    LoopbackHTTPServer server([](const std::string&) {
        return LoopbackHTTPServer::answer(200, R"({"draining":true,"drain_remaining_seconds":120,"other":"x"})");
    });
    const auto status = ServiceStatusReader::read("ws://127.0.0.1:" + std::to_string(server.port()) + "/ws/agent?t=1");
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, ServiceStatus::make(true, 120));
    EXPECT_EQ(status->maintenanceNotice(), notice);

    const auto heads = server.heads();
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(heads[0].rfind("GET /api/availability HTTP/1.1\r\n", 0), 0u) << heads[0];
    EXPECT_NE(heads[0].find("Accept: application/json\r\n"), std::string::npos);
    EXPECT_EQ(heads[0].find("Cookie"), std::string::npos);
}

TEST(ServiceStatusReaderTest, AnswerTable) {
    struct Case {
        int status;
        std::string body;
        std::optional<ServiceStatus> expected;
    };
    const std::vector<Case> cases{
        {200, R"({"draining":false})", ServiceStatus{false, std::nullopt}},
        {200, R"({})", ServiceStatus{}},
        {200, R"({"draining":null,"drain_remaining_seconds":null})", ServiceStatus{}},
        {200, R"({"draining":"yes"})", std::nullopt},
        {200, R"({"draining":true,"drain_remaining_seconds":-1})", std::nullopt},
        {200, R"([true])", std::nullopt},
        {200, "not json", std::nullopt},
        {200, "", std::nullopt},
        {503, R"({"draining":true})", std::nullopt},
        {204, "", std::nullopt},
    };
    for (const auto& c : cases) {
        LoopbackHTTPServer server([&](const std::string&) { return LoopbackHTTPServer::answer(c.status, c.body); });
        const auto status = ServiceStatusReader::read(server.url());
        EXPECT_EQ(status, c.expected) << c.status << " " << c.body;
        if (status) {
            EXPECT_EQ(status->maintenanceNotice(), std::nullopt);
        }
    }
}

TEST(ServiceStatusReaderTest, SizeLimitHoldsOnBothSidesOfTheBoundary) {
    const std::string json = R"({"draining":true})";
    for (std::size_t size : {ServiceStatusReader::maxBodyBytes, ServiceStatusReader::maxBodyBytes + 1}) {
        const std::string body = json + std::string(size - json.size(), ' ');
        for (bool chunked : {false, true}) {
            LoopbackHTTPServer server([&](const std::string&) -> std::optional<std::string> {
                if (!chunked) return LoopbackHTTPServer::answer(200, body);
                char length[16];
                std::snprintf(length, sizeof length, "%zx", body.size());
                return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" +
                       std::string(length) + "\r\n" + body + "\r\n0\r\n\r\n";
            });
            const auto status = ServiceStatusReader::read(server.url());
            EXPECT_EQ(status.has_value(), size <= ServiceStatusReader::maxBodyBytes) << size << " chunked " << chunked;
        }
    }
}

TEST(ServiceStatusReaderTest, ReadRefusesOversizedBodyFromAnyFetch) {
    const auto fetchWith = [](std::size_t size) {
        return [size](const http::HTTPRequest& request) {
            EXPECT_EQ(request.maxResponseBytes, ServiceStatusReader::maxBodyBytes);
            http::HTTPResponse r;
            r.status = 200;
            r.body = "{}" + std::string(size - 2, ' ');
            return r;
        };
    };
    EXPECT_TRUE(ServiceStatusReader::read("https://aidra.example.ch", fetchWith(4096)));
    EXPECT_FALSE(ServiceStatusReader::read("https://aidra.example.ch", fetchWith(4097)));
    EXPECT_FALSE(ServiceStatusReader::read("https://aidra.example.ch", [](const http::HTTPRequest&) -> http::HTTPResponse {
        throw std::runtime_error("réseau coupé");
    }));
}

TEST(ServiceStatusReaderTest, RedirectGivesNothingAndTargetIsNeverContacted) {
    LoopbackHTTPServer target([](const std::string&) { return LoopbackHTTPServer::answer(200, R"({"draining":true})"); });
    for (int status : {301, 302, 307, 308}) {
        LoopbackHTTPServer redirecting([&](const std::string&) {
            return LoopbackHTTPServer::answer(status, R"({"draining":true})",
                                              "Location: " + target.url("/api/availability") + "\r\n");
        });
        EXPECT_EQ(ServiceStatusReader::read(redirecting.url()), std::nullopt) << status;
        EXPECT_EQ(redirecting.heads().size(), 1u);
    }
    EXPECT_TRUE(target.heads().empty());
}

TEST(ServiceStatusReaderTest, SilentServerGivesNothingWithinTheBound) {
    LoopbackHTTPServer silent([](const std::string&) { return std::nullopt; });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ServiceStatusReader::read(silent.url()), std::nullopt);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, ServiceStatusReader::totalTimeout + std::chrono::milliseconds(500));
    EXPECT_EQ(silent.heads().size(), 1u);
}

TEST(ServiceStatusReaderTest, StopRequestEndsAProbeEarly) {
    LoopbackHTTPServer silent([](const std::string&) { return std::nullopt; });
    std::stop_source source;
    source.request_stop();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ServiceStatusReader::read(silent.url(), {}, source.get_token()), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - start, ServiceStatusReader::idleTimeout);
}

}  // namespace
}  // namespace aidra
