// Client rules against a scripted loopback server: what goes on the wire, how the
// session cookie is read, and how each answer is turned into a result or an error.
#include "console/service/APIClient.hpp"
#include "service/CaughtAPIError.hpp"
#include "core/l10n/AidraLocalization.hpp"
#include "core/proto/Base64URL.hpp"
#include "service/ScriptedService.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace aidra;
using Server = aidra::testing::LoopbackHTTPServer;
using aidra::testing::Scripted;
using K = APIError::Kind;

namespace {

// kHost is lower case and kHostUpper is the same id in upper case. Tests pass one or the other to
// show which calls lower-case an id before it goes into a URL path, and which send it as given.
const std::string kHost = "0e2b2c4a-1111-4222-8333-0123456789ab";
const std::string kHostUpper = "0E2B2C4A-1111-4222-8333-0123456789AB";

// Builds a 200 response with one Set-Cookie header per entry, in the given order, so the same
// header can repeat. An empty vector yields a response with no Set-Cookie at all.
http::HTTPResponse withCookies(std::vector<std::string> cookies) {
    http::HTTPResponse r;
    r.status = 200;
    for (auto& c : cookies) r.headers.emplace_back("Set-Cookie", std::move(c));
    return r;
}

}  // namespace

// Tokens of 16 to 512 characters are kept; 15 and 513 are refused, as are a trailing '=' or '+'
// and the empty string. A refused token does not make construction throw: the client just starts
// with no session, which sessionToken reports as nullopt.
TEST(APIClient, TokenRulesAndUserAgent) {
    Scripted s;
    EXPECT_EQ(s.client(std::string(15, 'a')).sessionToken(), std::nullopt);
    EXPECT_EQ(s.client(std::string(16, 'a')).sessionToken(), std::string(16, 'a'));
    EXPECT_EQ(s.client(std::string(512, '-')).sessionToken(), std::string(512, '-'));
    for (const std::string& bad : {std::string(513, 'a'), std::string(16, 'a') + "=", std::string(16, 'a') + "+", std::string("")})
        EXPECT_EQ(s.client(bad).sessionToken(), std::nullopt) << bad;

    // userAgent keeps three numeric parts of the release. "6.1.0-18-amd64" becomes 6.1.0, "5.15"
    // is padded to 5.15.0, and a release with no leading number falls back to 0.0.0.
    EXPECT_EQ(APIClient::userAgent("0.1.0", "Linux", "6.1.0-18-amd64"), "Ostrel-Aidra-Console/0.1.0 (Linux 6.1.0)");
    EXPECT_EQ(APIClient::userAgent("0.1.0", "Linux", "5.15"), "Ostrel-Aidra-Console/0.1.0 (Linux 5.15.0)");
    EXPECT_EQ(APIClient::userAgent("0.1.0", "Linux", "weird"), "Ostrel-Aidra-Console/0.1.0 (Linux 0.0.0)");
    // consoleUserAgent reads the running system, so only its fixed prefix can be checked.
    EXPECT_EQ(APIClient::consoleUserAgent().rfind("Ostrel-Aidra-Console/0.1.0 (", 0), 0u);
}

TEST(APIClient, SessionCookieExtraction) {
    const std::string letters(20, 'a');
    struct Case {
        std::vector<std::string> cookies;
        std::optional<std::string> token;
    };
    // The cookie name matches case-sensitively. A value shorter than 16 characters or containing
    // '%' is no token. Attributes after ';' and surrounding spaces or tabs are dropped, and
    // comma-joined cookies in one header are split. A bad aidra_session does not hide a later
    // valid one.
    const Case cases[] = {
        {{"aidra_session=" + letters + "; Path=/; HttpOnly"}, letters},
        {{"other=1", "aidra_session=" + letters}, letters},
        {{"aidra_session=" + std::string(10, 'a')}, std::nullopt},
        {{"aidra_session=" + std::string(19, 'a') + "%"}, std::nullopt},
        {{"Aidra_Session=" + letters}, std::nullopt},
        {{"aidra_session=short", "aidra_session=" + letters}, letters},
        {{"a=b, aidra_session=" + letters + "; Secure"}, letters},
        {{"  aidra_session=" + letters + "\t; Path=/"}, letters},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(APIClient::extractSessionToken(withCookies(c.cookies)), c.token);
}

TEST(APIClient, WhatGoesOnTheWire) {
    Scripted s;
    APIClient c = s.client();
    // The upper-case id comes out lower-cased in the target. A call with no body sends no
    // Content-Type, while Accept, User-Agent and the session Cookie are always present.
    c.deleteHost(kHostUpper);
    auto r = s.last();
    EXPECT_EQ(r.method, "DELETE");
    EXPECT_EQ(r.target, "/api/hosts/" + kHost);
    EXPECT_EQ(r.header("Accept"), "application/json");
    EXPECT_EQ(r.header("User-Agent"), "Ostrel-Aidra-Console/0.1.0 (Linux 6.1.0)");
    EXPECT_EQ(r.header("Cookie"), "aidra_session=" + aidra::testing::kToken);
    EXPECT_FALSE(r.header("Content-Type"));

    // Both favourite states use the same target: false maps to DELETE and true to PUT.
    c.setFavorite(kHost, false);
    EXPECT_EQ(s.last().method, "DELETE");
    EXPECT_EQ(s.last().target, "/api/hosts/" + kHost + "/favorite");
    c.setFavorite(kHost, true);
    EXPECT_EQ(s.last().method, "PUT");

    // A missing workspace is sent as an explicit JSON null rather than an omitted key. A given id
    // stays upper case in the body, unlike ids in paths.
    c.moveHost(kHost, std::nullopt);
    EXPECT_EQ(s.last().header("Content-Type"), "application/json");
    EXPECT_TRUE(s.lastBody().at("workspace_id").is_null());
    c.moveHost(kHost, kHostUpper);
    EXPECT_EQ(s.lastBody().at("workspace_id"), kHostUpper);  // sent as given

    // With no expiry the body is only {"permanent": true}. With a time point only expires_at is
    // sent, in UTC whole seconds: 2030-01-02 plus 1500 ms is written 00:00:01Z, with the half
    // second dropped.
    c.grantAccess(kHostUpper, kHost, std::nullopt);
    EXPECT_EQ(s.last().target, "/api/workspaces/" + kHost + "/access/" + kHost);
    EXPECT_EQ(s.lastBody(), nlohmann::json({{"permanent", true}}));
    c.grantAccess(kHost, kHost, std::chrono::sys_days(std::chrono::year(2030) / 1 / 2) + std::chrono::milliseconds(1500));
    EXPECT_EQ(s.lastBody(), nlohmann::json({{"expires_at", "2030-01-02T00:00:01Z"}}));
    c.revokeAccess(kHost, kHostUpper);
    EXPECT_EQ(s.last().target, "/api/workspaces/" + kHost + "/access/" + kHost);

    // Text fields pass untouched: the group name keeps its spaces and the tags keep their order b,
    // a.
    c.updateCatalogue(kHost, "  Compta ", {"b", "a"});
    EXPECT_EQ(s.lastBody(), nlohmann::json({{"group_name", "  Compta "}, {"tags", {"b", "a"}}}));
    c.updateWorkspace(kHost, "Nom", true);
    EXPECT_EQ(s.lastBody(), nlohmann::json({{"name", "Nom"}, {"archive", true}}));

    // Bodies of the grant calls (their answers do not read here).
    EXPECT_THROW(c.requestForcedSession(kHost, "k", std::string(300, 'r')), APIError);
    // A 300-character reason arrives cut to 200 characters.
    EXPECT_EQ(s.lastBody().at("reason"), std::string(200, 'r'));
    EXPECT_THROW(c.claimSession(" 123 456\n", "k"), APIError);
    EXPECT_EQ(s.lastBody(), nlohmann::json({{"code", "123456"}, {"pubkey", "k"}}));
    // With no argument the enrolment request still has a body, the literal "{}".
    EXPECT_THROW(c.createEnrolment(std::nullopt), APIError);
    EXPECT_EQ(s.last().target, "/api/enrolment");
    EXPECT_EQ(s.last().body, "{}");
    EXPECT_THROW(c.verifyTOTP("ch", "12 34\u00A056"), APIError);
    EXPECT_EQ(s.lastBody(), nlohmann::json({{"challenge", "ch"}, {"code", "123456"}}));
    // TOTP verification carries no Cookie even though this client holds a token.
    EXPECT_FALSE(s.last().header("Cookie"));
    EXPECT_THROW(c.startDesktopLogin(), APIError);
    EXPECT_EQ(s.last().body, "{}");
    EXPECT_EQ(s.last().header("Content-Type"), "application/json");

    // A client built without a token sends no Cookie header, and a 401 still maps to
    // unauthenticated.
    APIClient anonymous = s.client(std::nullopt);
    s.answer(401);
    EXPECT_EQ(aidra::testing::caughtAPIError([&] { anonymous.listHosts(); }).kind(), K::unauthenticated);
    EXPECT_FALSE(s.last().header("Cookie"));
}

TEST(APIClient, SignInAnswers) {
    Scripted s;
    const std::string cookie = "aidra_session=" + std::string(20, 'n') + "; Path=/; HttpOnly";
    APIClient c = s.client(std::nullopt);

    // A 200 with status authenticated and a valid Set-Cookie gives LoginAuthenticated and installs
    // the cookie value as the session token, where before there was none.
    s.answer(200, R"({"status":"authenticated"})", {{"Set-Cookie", cookie}});
    EXPECT_EQ(c.login("a@b.c", "p"), LoginOutcome(LoginAuthenticated{std::nullopt, std::chrono::seconds(0)}));
    EXPECT_EQ(c.sessionToken(), std::string(20, 'n'));
    EXPECT_EQ(s.lastBody(), nlohmann::json({{"email", "a@b.c"}, {"password", "p"}}));

    struct Case {
        int status;
        std::string body;
        bool cookie;
        APIError expected;
    };
    // 401, and any 400 even with a service code, become invalidCredentials with the fixed message
    // and no code. 429 goes through forResponse with claim false. A 200 is malformed when the
    // cookie is missing, the challenge is empty or absent, the status is unknown or expires_in is
    // not a number; a 204 is malformed as well.
    const Case cases[] = {
        {401, "", false, APIError(K::invalidCredentials, 401, std::nullopt, APIError::invalidCredentialsMessage())},
        {400, R"({"error":"reason_required"})", false, APIError(K::invalidCredentials, 400, std::nullopt, APIError::invalidCredentialsMessage())},
        {429, "", false, APIError::forResponse(429, "", false)},
        {200, R"({"status":"authenticated"})", false, APIError::malformed("session ouverte sans cookie de session")},
        {200, R"({"status":"totp_required","challenge":""})", false, APIError::malformed("défi de second facteur absent")},
        {200, R"({"status":"totp_required"})", false, APIError::malformed("défi de second facteur absent")},
        {200, R"({"status":"locked"})", true, APIError::malformed("état de connexion inconnu")},
        {200, R"({"status":"authenticated","expires_in":"soon"})", true, APIError::malformed("réponse de connexion illisible")},
        {204, "", true, APIError::malformed("réponse de connexion illisible")},
    };
    // When k.cookie is set, each case answers with a different 30-character cookie. The second
    // check proves a failed login never replaces the earlier token.
    for (const auto& k : cases) {
        s.answer(k.status, k.body, k.cookie ? Server::Headers{{"Set-Cookie", "aidra_session=" + std::string(30, 'x')}} : Server::Headers{});
        EXPECT_EQ(aidra::testing::caughtAPIError([&] { c.login("a", "b"); }), k.expected) << k.status << " " << k.body;
        EXPECT_EQ(c.sessionToken(), std::string(20, 'n')) << "kept";
    }
    // Verifying a code can itself ask for another factor, returning the new challenge and its
    // 90-second lifetime.
    s.answer(200, R"({"status":"totp_required","challenge":"ch","expires_in":90})");
    EXPECT_EQ(c.verifyTOTP("x", "1"), LoginOutcome(LoginTOTPRequired{"ch", std::chrono::seconds(90)}));
}

TEST(APIClient, AccountLogoutAndBrowserSignIn) {
    Scripted s;
    APIClient c = s.client();
    // A 200 whose strong_authentication_required is true is turned into a forbidden 403 with code
    // strong_auth_required, and the token is kept. An operator with missing fields is reported as
    // malformed.
    s.answer(200, R"({"operator":{"id":"o","tenant_id":"t","email":"e@x","display_name":"E"},"strong_authentication_required":true})");
    const APIError strong = aidra::testing::caughtAPIError([&] { c.me(); });
    EXPECT_EQ(strong.kind(), K::forbidden);
    EXPECT_EQ(strong.status(), 403);
    EXPECT_EQ(strong.code(), "strong_auth_required");
    EXPECT_EQ(c.sessionToken(), aidra::testing::kToken);
    s.answer(200, R"({"operator":{"id":"o"}})");
    EXPECT_EQ(aidra::testing::caughtAPIError([&] { c.me(); }), APIError::malformed("compte illisible"));

    // Logout drops the token locally even when the service answers 500, returning false, and that
    // request still carried the old cookie. A second logout with no token sends nothing and
    // returns true.
    s.answer(500);
    EXPECT_FALSE(c.logout());
    EXPECT_EQ(c.sessionToken(), std::nullopt);
    EXPECT_EQ(s.last().header("Cookie"), "aidra_session=" + aidra::testing::kToken);
    const auto sent = s.server.count();
    EXPECT_TRUE(c.logout());
    EXPECT_EQ(s.server.count(), sent);

    const std::string secret(43, 's');
    // Every scripted answer sets expires_in to -1; the accepted start below shows a negative
    // lifetime is not refused.
    const auto start = [&](const std::string& id, const std::string& sec, const std::string& code) {
        s.answer(200, nlohmann::json{{"request_id", id}, {"secret", sec}, {"user_code", code}, {"expires_in", -1}}.dump());
        return c.startDesktopLogin();
    };
    // Eight Arabic-Indic digits pass as a user code, and the request id is kept upper case as
    // received. Refused are: seven digits, a 42-character secret, a request id that is not
    // id-shaped, and a letter in the code.
    const DesktopLogin login = start(kHostUpper, secret, "\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668");
    EXPECT_EQ(login.requestID, kHostUpper);
    const APIError unreadable = APIError::malformed("demande de connexion illisible");
    EXPECT_EQ(aidra::testing::caughtAPIError([&] { start(kHost, secret, "1234567"); }), unreadable);
    EXPECT_EQ(aidra::testing::caughtAPIError([&] { start(kHost, std::string(42, 's'), "12345678"); }), unreadable);
    EXPECT_EQ(aidra::testing::caughtAPIError([&] { start("x", secret, "12345678"); }), unreadable);
    EXPECT_EQ(aidra::testing::caughtAPIError([&] { start(kHost, secret, "1234567a"); }), unreadable);

    // pending yields nullopt. The poll body repeats the request id exactly as returned, plus the
    // secret.
    s.answer(200, R"({"status":"pending"})");
    EXPECT_EQ(c.pollDesktopLogin(login), std::nullopt);
    EXPECT_EQ(s.lastBody(), nlohmann::json({{"request_id", kHostUpper}, {"secret", secret}}));
    // Statuses expired and refused, even with a cookie present, both end in the same malformed
    // error.
    for (const char* status : {"expired", "refused"}) {
        s.answer(200, nlohmann::json{{"status", status}}.dump(), {{"Set-Cookie", "aidra_session=" + std::string(20, 'p')}});
        EXPECT_EQ(aidra::testing::caughtAPIError([&] { c.pollDesktopLogin(login); }), APIError::malformed("session ouverte sans cookie"));
    }
    // authenticated with a cookie returns zero seconds and adopts the new token.
    s.answer(200, R"({"status":"authenticated"})", {{"Set-Cookie", "aidra_session=" + std::string(20, 'p')}});
    EXPECT_EQ(c.pollDesktopLogin(login), std::chrono::seconds(0));
    EXPECT_EQ(c.sessionToken(), std::string(20, 'p'));
}

TEST(APIClient, UnreachableServiceNamesTheAddress) {
    boost::asio::io_context io;
    std::uint16_t port;
    {
        // Binding to port 0 gets a free port from the system. The acceptor closes at the end of
        // the block, so nothing listens there afterwards.
        boost::asio::ip::tcp::acceptor a(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
        port = a.local_endpoint().port();
    }
    // This client uses the real curl transport, not the scripted server, so every call meets a
    // refused connection.
    APIClient c(ServerEndpoint::parse("http://127.0.0.1:" + std::to_string(port)), std::make_shared<http::CurlHTTPTransport>(),
                aidra::testing::kToken, APIClient::consoleUserAgent());
    const APIError expected = APIError::unreachable(tr("Développement local"));
    EXPECT_NE(expected.message().find(tr("Développement local")), std::string::npos);
    const std::vector<std::function<void()>> calls = {
        [&] { c.me(); }, [&] { c.listHosts(); }, [&] { c.login("a", "b"); }, [&] { c.startDesktopLogin(); },
        [&] { c.listWorkspaces(); }, [&] { c.requestSession(kHost, "k"); }, [&] { c.createEnrolment(std::nullopt); },
    };
    // Each call, signed-in or not, gives the same unreachable error, and the stored token survives
    // it. logout then reports false.
    for (const auto& call : calls) EXPECT_EQ(aidra::testing::caughtAPIError(call), expected);
    EXPECT_EQ(c.sessionToken(), aidra::testing::kToken);
    EXPECT_FALSE(c.logout());
}
