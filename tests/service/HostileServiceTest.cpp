// A hostile or broken service against the real client: what one answer may cost,
// which lines count as headers, when a slow answer is still alive, and which
// lifetimes reach the records.
#include "console/service/APIClient.hpp"
#include "console/service/ServiceDTOs.hpp"
#include "service/CaughtAPIError.hpp"
#include "service/ScriptedService.hpp"
#include "service/ThrowCounter.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>

using namespace aidra;
using Server = aidra::testing::LoopbackHTTPServer;
using aidra::testing::caughtAPIError;
using aidra::testing::Scripted;
using K = APIError::Kind;
using namespace std::chrono;

namespace {

const std::string kMe = R"({"operator":{"id":"o","tenant_id":"t","email":"e@x","display_name":"E"}})";
const std::string kCookie = "aidra_session=" + std::string(30, 'c');

std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

}  // namespace

// Each call reads at most its own share: an error answer is cut to what its
// code needs, a single record is small, only lists may be larger.
TEST(HostileService, AnswersAreCappedPerCall) {
    Scripted s;
    APIClient c = s.client();
    const std::string flood(16 * 1024 * 1024, '[');

    const auto started = steady_clock::now();
    s.answer(500, flood);
    EXPECT_EQ(caughtAPIError([&] { c.me(); }), APIError::forResponse(500, "", false));
    s.answer(503, flood);
    EXPECT_EQ(caughtAPIError([&] { c.listHosts(); }).kind(), K::unavailable);
    s.answer(200, flood);
    EXPECT_EQ(caughtAPIError([&] { c.me(); }).kind(), K::unreachable);
    EXPECT_EQ(caughtAPIError([&] { c.listHosts(); }).kind(), K::unreachable);
    EXPECT_LT(steady_clock::now() - started, http::CurlHTTPTransport::Options{}.idleTimeout) << "a call waited for the idle limit";

    // The code of an error answer is read only from a small body.
    s.answer(403, R"({"error":"force_not_allowed"})" + std::string(APIError::errorBodyLimit, ' '));
    const APIError padded = caughtAPIError([&] { c.me(); });
    EXPECT_EQ(padded.code(), std::nullopt);
    EXPECT_EQ(padded.status(), 403);

    // A list a little larger than any single record still reads.
    std::string hosts = R"({"hosts":[)";
    while (hosts.size() < 2 * APIClient::recordBodyLimit) hosts += R"({"id":"not-a-uuid","name":"Mac"},)";
    hosts += R"({"id":"0e2b2c4a-1111-4222-8333-0123456789ab"}]})";
    s.answer(200, hosts);
    EXPECT_EQ(c.listHosts().size(), 1u);
}

// Nesting is refused by a scan before anything is parsed.
TEST(HostileService, DeeplyNestedAnswersAreRefusedBeforeParsing) {
    Scripted s;
    APIClient c = s.client();
    s.answer(200, nested(30'000));
    EXPECT_EQ(caughtAPIError([&] { c.me(); }), APIError::malformed("compte illisible"));
    s.answer(503, R"({"error":"relay_draining","x":)" + nested(maxAnswerDepth) + "}");
    EXPECT_EQ(caughtAPIError([&] { c.me(); }).code(), std::nullopt);
    s.answer(503, R"({"error":"relay_draining","x":)" + nested(maxAnswerDepth - 1) + "}");
    EXPECT_EQ(caughtAPIError([&] { c.me(); }).code(), "relay_draining");
    EXPECT_TRUE(ProtoJSON::nestsDeeperThan(bytesOf(nested(3)), 2));
    EXPECT_FALSE(ProtoJSON::nestsDeeperThan(bytesOf(R"(["[[[[", {"a":"]]]\"[[["}])"), 2));
}

// Millions of elements that are no hosts cost no exception each.
TEST(HostileService, InvalidHostEntriesAreSteppedOverWithoutExceptions) {
    Scripted s;
    APIClient c = s.client();
    std::string hosts = R"({"hosts":[)";
    const std::string junk[] = {"{},", "7,", R"({"id":5},)", R"({"id":"x","workspace_id":1},)", R"({"id":"x","tags":[1]},)"};
    for (std::size_t i = 0; hosts.size() < APIClient::listBodyLimit - 256; ++i) hosts += junk[i % 5];
    hosts += R"({"id":"0E2B2C4A-1111-4222-8333-0123456789AB","name":"Mac","favorite":1}]})";
    s.answer(200, hosts);
    const std::size_t before = aidra::testing::exceptionsThrown();
    const auto listed = c.listHosts();
    EXPECT_LT(aidra::testing::exceptionsThrown() - before, 10u);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].id, "0e2b2c4a-1111-4222-8333-0123456789ab");
    EXPECT_FALSE(listed[0].favorite);
}

// A Set-Cookie in a chunked body's trailer is no header of the answer.
TEST(HostileService, TrailerCookieIsNoSessionCookie) {
    Scripted s;
    APIClient c = s.client(std::nullopt);
    const std::string body = R"({"status":"authenticated"})";
    const auto chunked = [&](const std::string& head, const std::string& trailer) {
        char size[16];
        std::snprintf(size, sizeof size, "%zx", body.size());
        return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n" + head + "\r\n" + size + "\r\n" +
               body + "\r\n0\r\n" + trailer + "\r\n";
    };
    s.script({Server::Reply::Action::respond, chunked("Trailer: Set-Cookie\r\n", "Set-Cookie: " + kCookie + "\r\n")});
    EXPECT_EQ(caughtAPIError([&] { c.login("a", "b"); }), APIError::malformed("session ouverte sans cookie de session"));
    EXPECT_EQ(c.sessionToken(), std::nullopt);

    s.script({Server::Reply::Action::respond, chunked("Set-Cookie: " + kCookie + "\r\n", "X-After: 1\r\n")});
    EXPECT_TRUE(std::holds_alternative<LoginAuthenticated>(c.login("a", "b")));
    EXPECT_EQ(c.sessionToken(), std::string(30, 'c'));
}

// The idle limit counts bytes moved, not complete header lines: a server that
// sends a long header slowly but steadily is alive.
TEST(HostileService, SlowButLiveServerIsNotIdle) {
    Scripted s;
    // Pieces 10 ms apart against a limit of 500 ms, room for a loaded machine's late pieces.
    http::CurlHTTPTransport::Options options;
    options.idleTimeout = milliseconds(500);
    APIClient c = s.client(aidra::testing::kToken, std::make_shared<http::CurlHTTPTransport>(options));
    const std::string answer = "HTTP/1.1 200 OK\r\nX-Slow: " + std::string(120, 's') + "\r\nContent-Length: " +
                               std::to_string(kMe.size()) + "\r\nConnection: close\r\n\r\n" + kMe;
    s.script(Server::trickle(answer, 2, milliseconds(10)));  // the long line takes about 0.65 s
    EXPECT_EQ(c.me().email, "e@x");

    options.idleTimeout = milliseconds(150);
    APIClient quick = s.client(aidra::testing::kToken, std::make_shared<http::CurlHTTPTransport>(options));
    s.script(Server::stall());
    EXPECT_EQ(caughtAPIError([&] { quick.me(); }).kind(), K::unreachable);
}

// Stated lifetimes reach the records clamped to [0, maxServiceLifetime], once, in the readers.
TEST(HostileService, LifetimesAreClampedInTheReaders) {
    Scripted s;
    APIClient c = s.client(std::nullopt);
    const std::string huge = std::to_string(INT64_MAX);
    s.answer(200, R"({"status":"authenticated","expires_in":)" + huge + "}", {{"Set-Cookie", kCookie}});
    EXPECT_EQ(std::get<LoginAuthenticated>(c.login("a", "b")).expiresIn, maxServiceLifetime);
    s.answer(200, R"({"status":"totp_required","challenge":"ch","expires_in":-5})");
    EXPECT_EQ(std::get<LoginTOTPRequired>(c.login("a", "b")).expiresIn, seconds(0));
    s.answer(200, R"({"status":"authenticated","expires_in":)" + huge + "}", {{"Set-Cookie", kCookie}});
    const DesktopLogin login{"0e2b2c4a-1111-4222-8333-0123456789ab", std::string(43, 's'), "12345678", seconds(60)};
    EXPECT_EQ(c.pollDesktopLogin(login), maxServiceLifetime);

    s.answer(200, R"({"session_id":"0e2b2c4a-1111-4222-8333-0123456789ab","ticket":")" + std::string(16, 'a') +
                      R"(","agent_pubkey":")" + std::string(43, 'A') + R"(","expires_in":)" + huge + "}");
    EXPECT_EQ(c.requestSession("0e2b2c4a-1111-4222-8333-0123456789ab", "k").expiresIn, maxServiceLifetime);
    s.answer(200, R"({"code":"123456","expires_in":-1})");
    EXPECT_EQ(c.createEnrolment(std::nullopt).expiresIn, seconds(0));
    s.answer(200, R"({"request_id":"0e2b2c4a-1111-4222-8333-0123456789ab","secret":")" + std::string(43, 's') +
                      R"(","user_code":"12345678","expires_in":-1})");
    EXPECT_EQ(c.startDesktopLogin().expiresIn, seconds(0));
}
