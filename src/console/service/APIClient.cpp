/*
 * Implements each service call as a request built by perform, which adds the JSON and user-agent
 * headers and, for signed-in calls, the session cookie copied under the lock, then sends it
 * through the shared transport. call adds the status check on top: a non-2xx answer becomes an
 * APIError from errorForResponse, and an unauthenticated one also clears the stored token. The
 * sign-in calls use perform directly, read the answer with readOr and store the token taken from
 * Set-Cookie. hostPath and resourceID check and lowercase identifiers before any request goes out,
 * so a bad id fails without network traffic.
 */
#include "console/service/APIClient.hpp"

#include "aidra/BuildConfig.hpp"
#include "core/text/RelayText.hpp"
#include "console/service/ServiceDTOs.hpp"
#include "core/text/TextChecks.hpp"
#include "core/crypto/Uuid.hpp"
#include "core/text/UnicodeText.hpp"
#include "core/l10n/AidraLocalization.hpp"

#include <sys/utsname.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>

namespace aidra {

namespace {

using Json = nlohmann::json;

// Set on every request that perform builds, whether signed in or not.
constexpr auto kRequestTimeout = std::chrono::seconds(60);

bool isSuccess(int status) { return status >= 200 && status <= 299; }

// Reads a 2xx answer as T; an unreadable one becomes the call's malformed-response error.
template <class T, class Read>
T readOr(const std::string& body, TranslationKey detail, Read read) {
    // Only ProtoJSONError is caught, whether it comes from parsing or from the read function. The
    // APIError from malformed carries the detail text, so the message shows which answer failed to
    // read. Other exceptions pass through unchanged.
    try {
        const nlohmann::json doc = ProtoJSON::parse(bytesOf(body), maxAnswerDepth);
        return read(JSONReader(doc));
    } catch (const ProtoJSONError&) {
        throw APIError::malformed(detail);
    }
}

// Spaces, tabs and the other space separators; not line breaks.
std::string trimmedSpaces(std::string_view s) { return unicodeText::trimmed(s, unicodeText::isHorizontalSpace); }

}  // namespace

APIClient::APIClient(ServerEndpoint endpoint, std::shared_ptr<http::HTTPTransport> transport,
                     std::optional<std::string> sessionToken, std::string userAgent)
    : endpoint_(std::move(endpoint)), transport_(std::move(transport)), userAgent_(std::move(userAgent)) {
    // A token that fails isValidSessionToken is dropped without an error. The client then starts
    // signed out, and its authenticated calls go out with no cookie.
    if (sessionToken && isValidSessionToken(*sessionToken)) sessionToken_ = std::move(sessionToken);
}

// Returns a copy taken under the lock, so a caller never holds a reference into sessionToken_
// while another thread's storeToken replaces it.
std::optional<std::string> APIClient::sessionToken() const {
    std::lock_guard guard(lock_);
    return sessionToken_;
}

// The sign-in paths store the token here, and call and logout clear it with nullopt. The lock is
// held only for the assignment.
void APIClient::storeToken(std::optional<std::string> token) {
    std::lock_guard guard(lock_);
    sessionToken_ = std::move(token);
}

bool APIClient::isValidSessionToken(std::string_view token) {
    // The length is counted in bytes. A 15-character token is rejected, and so is a token
    // containing '=' or '+'.
    return token.size() >= 16 && token.size() <= 512 && !textChecks::containsNonBase64URLCharacter(token);
}

std::string APIClient::userAgent(std::string_view version, std::string_view systemName, std::string_view release) {
    // The release's leading major.minor.patch ("6.1.0-18-amd64" gives 6.1.0), missing parts 0.
    unsigned long parts[3] = {0, 0, 0};
    // at walks through release across all three parts. A part ends at its first non-digit, and
    // only a '.' lets the next part start. For example "5.15" gives 5.15.0, and "" or "generic"
    // gives 0.0.0.
    std::size_t at = 0;
    for (int i = 0; i < 3 && at < release.size(); ++i) {
        const std::size_t start = at;
        unsigned long value = 0;
        // Each part reads at most nine digits, which keeps value below 10^9. A tenth digit is
        // neither '.' nor the end, so the parse stops there: "1234567890.2" gives 123456789.0.0.
        while (at < release.size() && release[at] >= '0' && release[at] <= '9' && at - start < 9)
            value = value * 10 + static_cast<unsigned long>(release[at++] - '0');
        // A part with no digit ends the parse and leaves that part and the later ones at 0. For
        // example the empty middle part in "5..1" gives 5.0.0.
        if (at == start) break;
        parts[i] = value;
        if (at < release.size() && release[at] == '.') ++at;
        else break;
    }
    return "Ostrel-Aidra-Console/" + std::string(version) + " (" + std::string(systemName) + " " + std::to_string(parts[0]) +
           "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]) + ")";
}

std::string APIClient::consoleUserAgent() {
    struct utsname names {};
    // If uname fails, the system name falls back to "Linux", and the empty release makes the
    // version 0.0.0.
    if (uname(&names) != 0) return userAgent(build::kVersion, "Linux", "");
    return userAgent(build::kVersion, names.sysname, names.release);
}

std::string APIClient::hostPath(std::string_view hostID) {
    // lowercaseUUID both checks and normalises the id, so a host path is built only from a
    // well-formed lower-case id. A bad id throws notFound with status 0 before any request, with
    // the same offline message that a non-claim 404 gives.
    auto id = lowercaseUUID(hostID);
    if (!id) throw APIError(APIError::Kind::notFound, 0, "unknown_host", APIError::hostOfflineMessage());
    return "/api/hosts/" + *id;
}

std::string APIClient::resourceID(std::string_view text) {
    auto id = lowercaseUUID(text);
    // Unlike hostPath, a bad id here is reported as a malformed response, with status 0 and no
    // request sent.
    if (!id) throw APIError::malformed("identifiant de ressource invalide");
    return *id;
}

// claim only changes the wording of a 404: it gives the unknown-session-code message instead of
// the host-offline one.
APIError APIClient::errorForResponse(const http::HTTPResponse& response, bool claim) {
    // A cut body is no JSON to read a code from.
    return APIError::forResponse(response.status, response.bodyTruncated ? std::string() : response.body, claim);
}

std::optional<std::string> APIClient::extractSessionToken(const http::HTTPResponse& response) {
    // headerValues gives one string per Set-Cookie field. With no such field, both passes below
    // find nothing and the result is nullopt.
    const std::vector<std::string> fields = response.headerValues("Set-Cookie");
    const std::string prefix = std::string(sessionCookieName) + "=";
    // Each Set-Cookie field read as one cookie: its name=value pair comes first.
    for (const auto& field : fields) {
        // Attributes after the first ';' are dropped, and spaces around the name and value are
        // trimmed, so "aidra_session = value; Path=/" still matches. A value that fails
        // isValidSessionToken is skipped and the next field is tried.
        const std::string pair = trimmedSpaces(field.substr(0, field.find(';')));
        const auto equals = pair.find('=');
        if (equals == std::string::npos) continue;
        if (trimmedSpaces(pair.substr(0, equals)) != sessionCookieName) continue;
        std::string value = trimmedSpaces(pair.substr(equals + 1));
        if (isValidSessionToken(value)) return value;
    }
    // The raw field, split at every ";" and ",".
    std::string raw;
    // The second pass handles a field that holds several cookies. The fields are joined with ", ",
    // and each piece must start with the exact prefix "aidra_session=", so here no space may
    // surround the '='.
    for (const auto& field : fields) raw += (raw.empty() ? "" : ", ") + field;
    std::size_t start = 0;
    // start <= size lets an empty raw string, or one ending in a separator, still yield one empty
    // piece, which fails the prefix test. The loop ends when no separator is left.
    while (start <= raw.size()) {
        const std::size_t end = raw.find_first_of(";,", start);
        const std::string piece = trimmedSpaces(std::string_view(raw).substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (piece.rfind(prefix, 0) == 0 && isValidSessionToken(std::string_view(piece).substr(prefix.size())))
            return piece.substr(prefix.size());
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return std::nullopt;
}

http::HTTPResponse APIClient::perform(const char* method, const std::string& path, const std::optional<std::string>& body,
                                      bool authenticated, std::stop_token stop, std::size_t maxBody) {
    http::HTTPRequest request;
    request.method = method;
    request.url = endpoint_.url(path);
    request.timeout = kRequestTimeout;
    request.maxResponseBytes = maxBody;
    request.maxErrorBodyBytes = APIError::errorBodyLimit;
    request.headers = {{"Accept", "application/json"}, {"User-Agent", userAgent_}};
    // Content-Type is sent only when there is a body, so GET requests and body-less DELETE
    // requests carry no JSON content type.
    if (body) {
        request.body = body;
        request.headers.emplace_back("Content-Type", "application/json");
    }
    if (authenticated) {
        // The token is copied through sessionToken(), which takes the lock only for the copy. With
        // no stored token, an authenticated call still goes out, just without a Cookie header.
        if (auto token = sessionToken()) request.headers.emplace_back("Cookie", std::string(sessionCookieName) + "=" + *token);
    }
    try {
        return transport_->send(request, stop);
    } catch (...) {
        throw APIError::unreachable(endpoint_.displayName());
    }
}

http::HTTPResponse APIClient::call(const char* method, const std::string& path, const std::optional<std::string>& body,
                                   std::stop_token stop, bool claim, std::size_t maxBody) {
    // Always authenticated. A 2xx response is returned whole, with its body unread, for the caller
    // to parse.
    http::HTTPResponse response = perform(method, path, body, true, stop, maxBody);
    if (isSuccess(response.status)) return response;
    APIError error = errorForResponse(response, claim);
    // A 401 maps to unauthenticated, so the stored token is cleared before the throw and later
    // calls go out without the rejected cookie.
    if (error.kind() == APIError::Kind::unauthenticated) storeToken(std::nullopt);
    throw error;
}

// Sign-in and account

LoginOutcome APIClient::login(const std::string& email, const std::string& password, std::stop_token stop) {
    // The body is built with nlohmann::json, so quotes or control characters in the e-mail or
    // password are escaped and cannot break the JSON.
    return postLogin("/api/auth/login", Json{{"email", email}, {"password", password}}.dump(), stop);
}

LoginOutcome APIClient::verifyTOTP(const std::string& challenge, const std::string& code, std::stop_token stop) {
    // Whitespace is stripped from the code first, so "123 456" is sent as "123456". The code is
    // not otherwise checked here.
    return postLogin("/api/auth/totp", Json{{"challenge", challenge}, {"code", unicodeText::withoutWhiteSpace(code)}}.dump(), stop);
}

LoginOutcome APIClient::postLogin(const char* path, const std::string& body, std::stop_token stop) {
    // Sent unauthenticated through perform rather than call, so a rejected attempt never clears a
    // token that is already held.
    const http::HTTPResponse response = perform("POST", path, body, false, stop);
    // 400 and 401 are taken as wrong credentials before the generic mapping, which would otherwise
    // word a 401 as an expired session. The body's error code is not read.
    if (response.status == 400 || response.status == 401)
        throw APIError(APIError::Kind::invalidCredentials, response.status, std::nullopt, APIError::invalidCredentialsMessage());
    if (!isSuccess(response.status)) throw errorForResponse(response, false);
    const LoginDTO dto = readOr<LoginDTO>(response.body, "réponse de connexion illisible", LoginDTO::read);
    // A second factor is needed. The challenge must be present and non-empty, and a missing expiry
    // becomes 0 seconds.
    if (dto.status == "totp_required") {
        if (!dto.challenge || dto.challenge->empty()) throw APIError::malformed("défi de second facteur absent");
        return LoginTOTPRequired{*dto.challenge, dto.expiresIn.value_or(std::chrono::seconds(0))};
    }
    if (dto.status == "authenticated") {
        // A success without a valid aidra_session cookie is a malformed answer, and nothing is
        // stored. The operator account is optional and is built only when the answer carries one.
        auto token = extractSessionToken(response);
        if (!token) throw APIError::malformed("session ouverte sans cookie de session");
        storeToken(std::move(token));
        std::optional<OperatorAccount> account;
        if (dto.operatorView) account = OperatorAccount::fromLogin(*dto.operatorView);
        return LoginAuthenticated{std::move(account), dto.expiresIn.value_or(std::chrono::seconds(0))};
    }
    // Any other status string is treated as a malformed answer.
    throw APIError::malformed("état de connexion inconnu");
}

bool APIClient::logout(std::stop_token stop) {
    // With no token there is no session to end, so true is returned without a request.
    if (!sessionToken()) return true;
    bool confirmed = false;
    try {
        // Uses perform rather than call, so a 401 here does not become an APIError. Any failure,
        // thrown or non-2xx, just gives false.
        confirmed = isSuccess(perform("POST", "/api/auth/logout", std::nullopt, true, stop).status);
    } catch (...) {
        confirmed = false;
    }
    // The token is cleared whatever happened, so the client is signed out locally even when the
    // service could not be reached.
    storeToken(std::nullopt);
    return confirmed;
}

OperatorAccount APIClient::me(std::stop_token stop) {
    const http::HTTPResponse response = call("GET", "/api/me", std::nullopt, stop);
    const MeDTO dto = readOr<MeDTO>(response.body, "compte illisible", MeDTO::read);
    // A 2xx answer can still refuse the account. The flag becomes a forbidden error with code
    // strong_auth_required and status 403, with the same text that forResponse gives for that
    // code.
    if (dto.strongAuthenticationRequired.value_or(false))
        throw APIError(APIError::Kind::forbidden, 403, "strong_auth_required",
                       tr("Votre entreprise exige une connexion forte. Reconnectez cette console par le navigateur avec votre MFA ou votre clé d’accès."));
    return OperatorAccount::fromMe(dto);
}

DesktopLogin APIClient::startDesktopLogin(std::stop_token stop) {
    // An empty JSON object is sent as the body, without authentication. The answer is used only
    // after its fields pass the checks below.
    const http::HTTPResponse response = perform("POST", "/api/desktop-login/start", std::string("{}"), false, stop);
    if (!isSuccess(response.status)) throw errorForResponse(response, false);
    DesktopLogin login = readOr<DesktopLogin>(response.body, "demande de connexion illisible", readDesktopLogin);
    // The request id must be a UUID, the secret exactly 43 Unicode scalars, and the user code 8
    // scalars that are all numeric. Any failure reuses the unreadable-answer detail, so a bad
    // field and an unreadable document look the same to the user.
    if (!lowercaseUUID(login.requestID) || unicodeText::scalarCount(login.secret) != 43 ||
        unicodeText::scalarCount(login.userCode) != 8 || !textChecks::isAllNumeric(login.userCode))
        throw APIError::malformed("demande de connexion illisible");
    return login;
}

std::optional<std::chrono::seconds> APIClient::pollDesktopLogin(const DesktopLogin& login, std::stop_token stop) {
    // The request id and secret from startDesktopLogin are sent back together, unauthenticated.
    const std::string body = Json{{"request_id", login.requestID}, {"secret", login.secret}}.dump();
    const http::HTTPResponse response = perform("POST", "/api/desktop-login/poll", body, false, stop);
    if (!isSuccess(response.status)) throw errorForResponse(response, false);
    const DesktopPollDTO dto = readOr<DesktopPollDTO>(response.body, "état de connexion illisible", DesktopPollDTO::read);
    if (dto.status == "pending") return std::nullopt;
    // An authenticated status without a valid session cookie falls through to the malformed error
    // below, as does any unknown status. The token is stored before the lifetime is returned, and
    // a missing lifetime becomes 0 seconds.
    if (dto.status == "authenticated") {
        if (auto token = extractSessionToken(response)) {
            storeToken(std::move(token));
            return dto.expiresIn.value_or(std::chrono::seconds(0));
        }
    }
    throw APIError::malformed("session ouverte sans cookie");
}

// Hosts, sessions and enrolments

std::vector<HostSummary> APIClient::listHosts(std::stop_token stop) {
    // Uses the larger list limit. Entries that HostSummary::from rejects are dropped rather than
    // failing the whole list, so the result may hold fewer hosts than the answer.
    const http::HTTPResponse response = call("GET", "/api/hosts", std::nullopt, stop, false, listBodyLimit);
    const HostsDTO dto = readOr<HostsDTO>(response.body, "liste des postes illisible", HostsDTO::read);
    std::vector<HostSummary> hosts;
    for (const auto& host : dto.hosts)
        if (auto summary = HostSummary::from(host)) hosts.push_back(std::move(*summary));
    return hosts;
}

SessionGrant APIClient::requestGrant(const std::string& path, const std::string& body, bool claim, std::stop_token stop) {
    // claim is passed through to call, so a 404 on a claim reads as an unknown session code rather
    // than an offline host.
    const http::HTTPResponse response = call("POST", path, body, stop, claim);
    return SessionGrant::from(readOr<SessionGrantDTO>(response.body, "ticket de séance illisible", SessionGrantDTO::read));
}

SessionGrant APIClient::requestSession(std::string_view hostID, const std::string& publicKey, std::stop_token stop) {
    // hostPath runs first, so a malformed host id throws before any request.
    return requestGrant(hostPath(hostID) + "/session", Json{{"pubkey", publicKey}}.dump(), false, stop);
}

SessionGrant APIClient::requestForcedSession(std::string_view hostID, const std::string& publicKey, std::string_view reason,
                                             std::stop_token stop) {
    // The reason is cleaned and capped at reasonLimit, and the check runs on the cleaned text,
    // which is also what gets sent. This check comes before hostPath, so when both the reason and
    // the host id are bad, reason_required is the error thrown.
    const std::string cleaned = RelayText::sanitize(reason, RelayText::reasonLimit);
    if (!textChecks::hasVisibleCharacter(cleaned))
        throw APIError(APIError::Kind::badRequest, 0, "reason_required", APIError::reasonRequiredMessage());
    const std::string path = hostPath(hostID) + "/session/forced";
    return requestGrant(path, Json{{"pubkey", publicKey}, {"reason", cleaned}}.dump(), false, stop);
}

SessionGrant APIClient::claimSession(std::string_view code, const std::string& publicKey, std::stop_token stop) {
    // "123 456" becomes "123456" and passes. Anything that is not six digits after that is refused
    // locally as badRequest with status 0.
    const std::string digits = unicodeText::withoutWhiteSpace(code);
    if (!textChecks::isSixDigitCode(digits))
        throw APIError(APIError::Kind::badRequest, 0, "malformed_request", tr("Le code de séance compte exactement six chiffres."));
    // With claim set to true, a 404 here is worded as an unknown, expired or used code, not as an
    // offline host.
    return requestGrant("/api/session/claim", Json{{"code", digits}, {"pubkey", publicKey}}.dump(), true, stop);
}

void APIClient::deleteHost(std::string_view hostID, std::stop_token stop) {
    // The answer body is not read; any 2xx counts as success.
    call("DELETE", hostPath(hostID), std::nullopt, stop);
}

EnrolmentTicket APIClient::createEnrolment(std::optional<std::string_view> workspaceID, std::stop_token stop) {
    // With a workspace, resourceID normalises the id, and a bad one throws before any request.
    // Without one, the enrolment goes to the general endpoint.
    const std::string path = workspaceID ? "/api/workspaces/" + resourceID(*workspaceID) + "/enrolment" : "/api/enrolment";
    const http::HTTPResponse response = call("POST", path, std::string("{}"), stop);
    return EnrolmentTicket::from(readOr<EnrolmentDTO>(response.body, "réponse de rattachement illisible", EnrolmentDTO::read));
}

void APIClient::deleteEnrolment(std::string_view enrolmentID, std::stop_token stop) {
    const auto id = lowercaseUUID(enrolmentID);
    // A malformed id is ignored: no request is sent and nothing is thrown.
    if (!id) return;
    call("DELETE", "/api/enrolments/" + *id, std::nullopt, stop);
}

void APIClient::updateCatalogue(std::string_view hostID, const std::string& groupName, const std::vector<std::string>& tags,
                                std::stop_token stop) {
    // nlohmann::json writes tags as a JSON array of strings, in the given order.
    const std::string body = Json{{"group_name", groupName}, {"tags", tags}}.dump();
    call("PATCH", hostPath(hostID) + "/catalogue", body, stop);
}

void APIClient::setFavorite(std::string_view hostID, bool favorite, std::stop_token stop) {
    // PUT and DELETE act on the same path, chosen by the flag.
    call(favorite ? "PUT" : "DELETE", hostPath(hostID) + "/favorite", std::nullopt, stop);
}

// Workspaces and access: an unreadable 2xx answer throws the reader's error unchanged.

std::vector<WorkspaceSummary> APIClient::listWorkspaces(std::stop_token stop) {
    // Every entry becomes a WorkspaceSummary; unlike listHosts, none is filtered out.
    const WorkspacesDTO dto = readDTO<WorkspacesDTO>(call("GET", "/api/workspaces", std::nullopt, stop, false, listBodyLimit).body);
    std::vector<WorkspaceSummary> out;
    for (const auto& w : dto.workspaces) out.push_back(WorkspaceSummary::from(w));
    return out;
}

WorkspaceSummary APIClient::createWorkspace(const std::string& name, std::stop_token stop) {
    const auto response = call("POST", "/api/workspaces", Json{{"name", name}}.dump(), stop);
    return WorkspaceSummary::from(readDTO<CreatedWorkspaceDTO>(response.body).workspace);
}

void APIClient::updateWorkspace(std::string_view workspaceID, const std::string& name, bool archive, std::stop_token stop) {
    // The name and the archive flag are always sent together, so a rename must pass the current
    // archive state and the reverse.
    const std::string body = Json{{"name", name}, {"archive", archive}}.dump();
    call("PATCH", "/api/workspaces/" + resourceID(workspaceID), body, stop);
}

void APIClient::moveHost(std::string_view hostID, std::optional<std::string_view> workspaceID, std::stop_token stop) {
    Json body = Json::object();
    if (workspaceID) {
        // resourceID is called only to reject a malformed id before any request; its lowercased
        // result is discarded.
        resourceID(*workspaceID);
        body["workspace_id"] = std::string(*workspaceID);  // sent as given
    } else {
        // No workspace is sent as an explicit JSON null rather than by leaving the field out.
        body["workspace_id"] = nullptr;
    }
    call("PATCH", hostPath(hostID) + "/workspace", body.dump(), stop);
}

std::vector<WorkspaceAccess> APIClient::listAccess(std::string_view workspaceID, std::stop_token stop) {
    const auto response =
        call("GET", "/api/workspaces/" + resourceID(workspaceID) + "/access", std::nullopt, stop, false, listBodyLimit);
    const WorkspaceAccessListDTO dto = readDTO<WorkspaceAccessListDTO>(response.body);
    std::vector<WorkspaceAccess> out;
    // Entries that WorkspaceAccess::from rejects are skipped, so the list may be shorter than the
    // answer.
    for (const auto& a : dto.access)
        if (auto access = WorkspaceAccess::from(a)) out.push_back(std::move(*access));
    return out;
}

std::vector<OperatorSummary> APIClient::listOperators(std::stop_token stop) {
    const OperatorListDTO dto = readDTO<OperatorListDTO>(call("GET", "/api/operators", std::nullopt, stop, false, listBodyLimit).body);
    std::vector<OperatorSummary> out;
    // Every operator entry is converted; none is skipped.
    for (const auto& o : dto.operators) out.push_back(OperatorSummary::from(o));
    return out;
}

void APIClient::grantAccess(std::string_view workspaceID, std::string_view operatorID, std::optional<Date> end,
                            std::stop_token stop) {
    // Both ids are validated and lowercased, the workspace first, so when both are wrong the
    // workspace id is the one reported.
    const std::string path = "/api/workspaces/" + resourceID(workspaceID) + "/access/" + resourceID(operatorID);
    // The two body forms exclude each other: an end sends only expires_at, and no end sends only
    // permanent true.
    const Json body = end ? Json{{"expires_at", RelayDate::format(*end)}} : Json{{"permanent", true}};
    call("PATCH", path, body.dump(), stop);
}

void APIClient::revokeAccess(std::string_view workspaceID, std::string_view operatorID, std::stop_token stop) {
    const std::string path = "/api/workspaces/" + resourceID(workspaceID) + "/access/" + resourceID(operatorID);
    call("DELETE", path, std::nullopt, stop);
}

}  // namespace aidra
