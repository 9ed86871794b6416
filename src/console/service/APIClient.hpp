#pragma once
// The console's client of the service's JSON-over-HTTPS interface: one object
// per service address and sign-in. It holds the address, the shared transport,
// the user agent and the session token from the "aidra_session" cookie.
//
// Every call blocks the calling thread until the answer is read (run it off the
// UI thread); a stop request on the optional std::stop_token aborts it as
// `unreachable`. Any number of calls may run at once on one client; the token is
// the only shared state, under one lock held only to copy or assign it.
// Failures are APIError, except the workspace calls whose 2xx answer does not
// read: those throw the JSON reader's ProtoJSONError unchanged. A check made
// before sending (ids, session code, forced reason) throws without any request.
//
//   auto transport = std::make_shared<aidra::http::CurlHTTPTransport>();
//   aidra::APIClient client(endpoint, transport, stored.token, aidra::APIClient::consoleUserAgent());
//   auto hosts = client.listHosts();
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "console/service/APIError.hpp"
#include "console/service/RelayDate.hpp"
#include "console/service/ServerEndpoint.hpp"
#include "console/service/ServiceRecords.hpp"
#include "console/service/WorkspaceRecords.hpp"
#include "core/http/HTTPTransport.hpp"

namespace aidra {

class APIClient {
public:
    static constexpr std::string_view sessionCookieName = "aidra_session";
    // Largest answer read per call: a single record (or an empty body) is small,
    // a list may be larger; an error answer is cut at APIError::errorBodyLimit.
    // A larger answer fails the call as `unreachable` without being read.
    static constexpr std::size_t recordBodyLimit = 64 * 1024;
    static constexpr std::size_t listBodyLimit = 4 * 1024 * 1024;

    // Keeps the token only when it is valid (isValidSessionToken).
    APIClient(ServerEndpoint endpoint, std::shared_ptr<http::HTTPTransport> transport,
              std::optional<std::string> sessionToken, std::string userAgent);

    const ServerEndpoint& endpoint() const noexcept { return endpoint_; }
    const std::string& userAgent() const noexcept { return userAgent_; }
    std::optional<std::string> sessionToken() const;

    // "Ostrel-Aidra-Console/<version> (<system> <major.minor.patch>)", this machine's system.
    static std::string consoleUserAgent();
    static std::string userAgent(std::string_view version, std::string_view systemName, std::string_view systemRelease);
    // 16 to 512 characters of A-Z a-z 0-9 - _.
    static bool isValidSessionToken(std::string_view token);

    // Sign-in and account.
    LoginOutcome login(const std::string& email, const std::string& password, std::stop_token stop = {});
    LoginOutcome verifyTOTP(const std::string& challenge, const std::string& code, std::stop_token stop = {});
    // Never throws; the token is cleared in every case; true when the service confirmed.
    bool logout(std::stop_token stop = {});
    OperatorAccount me(std::stop_token stop = {});
    DesktopLogin startDesktopLogin(std::stop_token stop = {});
    // None while pending; the session's lifetime once authenticated.
    std::optional<std::chrono::seconds> pollDesktopLogin(const DesktopLogin& login, std::stop_token stop = {});

    // Hosts, sessions and enrolments.
    std::vector<HostSummary> listHosts(std::stop_token stop = {});
    SessionGrant requestSession(std::string_view hostID, const std::string& publicKey, std::stop_token stop = {});
    SessionGrant requestForcedSession(std::string_view hostID, const std::string& publicKey, std::string_view reason,
                                      std::stop_token stop = {});
    SessionGrant claimSession(std::string_view code, const std::string& publicKey, std::stop_token stop = {});
    void deleteHost(std::string_view hostID, std::stop_token stop = {});
    EnrolmentTicket createEnrolment(std::optional<std::string_view> workspaceID, std::stop_token stop = {});
    void deleteEnrolment(std::string_view enrolmentID, std::stop_token stop = {});
    void updateCatalogue(std::string_view hostID, const std::string& groupName, const std::vector<std::string>& tags,
                         std::stop_token stop = {});
    void setFavorite(std::string_view hostID, bool favorite, std::stop_token stop = {});

    // Workspaces and access.
    std::vector<WorkspaceSummary> listWorkspaces(std::stop_token stop = {});
    WorkspaceSummary createWorkspace(const std::string& name, std::stop_token stop = {});
    void updateWorkspace(std::string_view workspaceID, const std::string& name, bool archive, std::stop_token stop = {});
    void moveHost(std::string_view hostID, std::optional<std::string_view> workspaceID, std::stop_token stop = {});
    std::vector<WorkspaceAccess> listAccess(std::string_view workspaceID, std::stop_token stop = {});
    std::vector<OperatorSummary> listOperators(std::stop_token stop = {});
    // No end: permanent. The end is sent in UTC, whole seconds, with "Z".
    void grantAccess(std::string_view workspaceID, std::string_view operatorID, std::optional<Date> end,
                     std::stop_token stop = {});
    void revokeAccess(std::string_view workspaceID, std::string_view operatorID, std::stop_token stop = {});

    // Helpers shared by the calls, public for the console and tests.
    static APIError errorForResponse(const http::HTTPResponse& response, bool claim);
    static std::optional<std::string> extractSessionToken(const http::HTTPResponse& response);
    // "/api/hosts/<lower-case uuid>", or APIError notFound "unknown_host".
    static std::string hostPath(std::string_view hostID);
    // The lower-case UUID, or APIError malformedResponse "identifiant de ressource invalide".
    static std::string resourceID(std::string_view id);

private:
    http::HTTPResponse perform(const char* method, const std::string& path, const std::optional<std::string>& body,
                               bool authenticated, std::stop_token stop, std::size_t maxBody = recordBodyLimit);
    // perform, then the common answer handling: a non-2xx status becomes the
    // APIError thrown (a 401 on an authenticated call clears the token first).
    http::HTTPResponse call(const char* method, const std::string& path, const std::optional<std::string>& body,
                            std::stop_token stop, bool claim = false, std::size_t maxBody = recordBodyLimit);
    LoginOutcome postLogin(const char* path, const std::string& body, std::stop_token stop);
    SessionGrant requestGrant(const std::string& path, const std::string& body, bool claim, std::stop_token stop);
    void storeToken(std::optional<std::string> token);

    const ServerEndpoint endpoint_;
    const std::shared_ptr<http::HTTPTransport> transport_;
    const std::string userAgent_;
    mutable std::mutex lock_;
    std::optional<std::string> sessionToken_;
};

}  // namespace aidra
