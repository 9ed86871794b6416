// The real client against the development service's API over loopback.
#include "console/service/APIClient.hpp"
#include "service/CaughtAPIError.hpp"
#include "core/text/RelayText.hpp"
#include "core/l10n/AidraLocalization.hpp"
#include "core/proto/ProtoJSON.hpp"
#include "console/service/SessionTokenStore.hpp"
#include "core/proto/Base64URL.hpp"
#include "core/session/ServiceStatusReader.hpp"
#include "core/secrets/InMemorySecretStore.hpp"
#include "devservice/ApiService.hpp"
#include "http/LoopbackHTTPServer.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

// Faults are written with designated initializers, leaving the rest at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using namespace aidra;
using devservice::ApiFault;
using devservice::ApiService;
using K = APIError::Kind;

namespace {

// Fixed 32-byte keys, sent base64url-encoded. A session grant is expected to carry the host key
// back as these same raw bytes, and a redeemed ticket to carry the viewer key back as this same
// text.
const std::string kHostKey = Base64URL::encode(Bytes(32, 0x42));
const std::string kViewerKey = Base64URL::encode(Bytes(32, 0x17));

// Each test gets its own development service on loopback, with the client's endpoint parsed from
// the address the service reports once it has started. Unless a test clears expectNoViolations,
// every rule breach the service logged fails the test at tear-down.
class DevServiceAPI : public ::testing::Test {
protected:
    void SetUp() override {
        // Started before baseURL is read: port 0 in the options lets the system choose the port,
        // which is known only once the service listens.
        service.start();
        api = ApiService::of(service);
        endpoint.emplace(ServerEndpoint::parse(service.baseURL()));
    }
    void TearDown() override {
        if (expectNoViolations) {
            for (const auto& v : api->violations()) ADD_FAILURE() << "violation: " << v;
        }
        // Done before stop() so that an answer still held by an injected delay, as in the
        // stalled-answer test, is let go first.
        api->releaseDelays();
        service.stop();
    }

    APIClient client(std::optional<std::string> token = std::nullopt) {
        // Every client shares the fixture's transport, read at the time of the call, so replacing
        // transport affects only clients built afterwards.
        return APIClient(*endpoint, transport, std::move(token), APIClient::consoleUserAgent());
    }
    // Signs in by password, as the manager by default. A result other than authenticated is
    // recorded as a failure, but the client is still returned.
    std::unique_ptr<APIClient> signedIn(const char* email = ApiService::kManagerEmail) {
        auto c = std::make_unique<APIClient>(*endpoint, transport, std::nullopt, APIClient::consoleUserAgent());
        const auto outcome = c->login(email, ApiService::kPassword);
        EXPECT_TRUE(std::holds_alternative<LoginAuthenticated>(outcome));
        return c;
    }
    // The cookie of the last request the service received.
    std::string lastCookie() const {
        // Needs at least one recorded request, since back() is taken without a check. Header names
        // are looked up in lower case, and an absent cookie header gives an empty string.
        const auto requests = api->requests();
        const auto it = requests.back().headers.find("cookie");
        return it == requests.back().headers.end() ? "" : it->second;
    }
    // Looks up a seeded host by display name and returns its id; an unknown name fails the test
    // and yields an empty id.
    std::string hostNamed(const std::string& name) const {
        for (const auto& h : api->hosts())
            if (h.name == name) return h.id;
        ADD_FAILURE() << name;
        return {};
    }

    devservice::DevService service{{.address = "127.0.0.1", .port = 0, .threads = 4}};
    std::shared_ptr<ApiService> api;
    std::optional<ServerEndpoint> endpoint;
    std::shared_ptr<http::HTTPTransport> transport = std::make_shared<http::CurlHTTPTransport>();
    // Cleared by a test that sends rule-breaking requests on purpose, so that tear-down doesn't
    // count them as failures.
    bool expectNoViolations = true;
};

}  // namespace

// Before the service approves the user code, the poll yields nothing and sets no token; after
// approval it yields a positive lifetime and sets the session token.
TEST_F(DevServiceAPI, BrowserSignInRestoreAndLogout) {
    APIClient first = client();
    const DesktopLogin login = first.startDesktopLogin();
    EXPECT_EQ(first.pollDesktopLogin(login), std::nullopt);
    EXPECT_EQ(first.sessionToken(), std::nullopt);
    ASSERT_TRUE(api->approveDesktopLogin(login.userCode, ApiService::kManagerEmail));
    const auto lifetime = first.pollDesktopLogin(login);
    ASSERT_TRUE(lifetime.has_value());
    EXPECT_GT(*lifetime, std::chrono::seconds(0));
    const auto token = first.sessionToken();
    ASSERT_TRUE(token.has_value());

    const OperatorAccount account = first.me();
    EXPECT_EQ(account.email, ApiService::kManagerEmail);
    EXPECT_EQ(account.tenantName, ApiService::kCompanyName);
    EXPECT_TRUE(account.isManager);
    EXPECT_TRUE(account.canForce);
    const std::string cookie = lastCookie();
    // The token travels only as the value of the aidra_session cookie.
    EXPECT_EQ(cookie, "aidra_session=" + *token);

    // Kept across a launch, restored into a new client.
    auto secrets = std::make_shared<InMemorySecretStore>();
    SessionTokenStore store(secrets);
    // Saved and loaded with the same now, so the stored expiry (now plus the lifetime) is still
    // ahead and load returns the entry.
    const Date now = std::chrono::system_clock::now();
    store.save({*token, now + *lifetime, account.email}, *endpoint);
    const auto stored = store.load(*endpoint, now);
    ASSERT_TRUE(stored.has_value());
    APIClient restored = client(stored->token);
    EXPECT_EQ(restored.me(), account);
    // The restored client sends the very cookie the first one did.
    EXPECT_EQ(lastCookie(), cookie);

    EXPECT_TRUE(restored.logout());
    EXPECT_EQ(restored.sessionToken(), std::nullopt);
    // Logout is itself sent with the session cookie; afterwards the token is cleared locally and
    // the service closes the session.
    EXPECT_EQ(lastCookie(), cookie);
    EXPECT_FALSE(api->sessionIsOpen(*token));

    // The revoked session is refused, and the refusal drops the token.
    const APIError refused = aidra::testing::caughtAPIError([&] { first.me(); });
    EXPECT_EQ(refused.kind(), K::unauthenticated);
    EXPECT_EQ(first.sessionToken(), std::nullopt);
}

// A technician signs in in one step and is not a manager. An account with a one-time code gets a
// challenge and no token until verifyTOTP succeeds.
TEST_F(DevServiceAPI, PasswordAndOneTimeCodeSignIn) {
    APIClient technician = client();
    const auto outcome = technician.login(ApiService::kTechnicianEmail, ApiService::kPassword);
    const auto* authenticated = std::get_if<LoginAuthenticated>(&outcome);
    ASSERT_NE(authenticated, nullptr);
    ASSERT_TRUE(authenticated->account.has_value());
    EXPECT_EQ(authenticated->account->email, ApiService::kTechnicianEmail);
    EXPECT_FALSE(authenticated->account->isManager);
    EXPECT_FALSE(technician.me().isManager);

    APIClient totp = client();
    const auto step = totp.login(ApiService::kTOTPEmail, ApiService::kPassword);
    const auto* required = std::get_if<LoginTOTPRequired>(&step);
    ASSERT_NE(required, nullptr);
    EXPECT_EQ(totp.sessionToken(), std::nullopt);
    // A wrong code fails with invalidCredentials and leaves the challenge usable: the next call
    // with the same challenge succeeds.
    EXPECT_EQ(aidra::testing::caughtAPIError([&] { totp.verifyTOTP(required->challenge, "000000"); }).kind(), K::invalidCredentials);
    // Spaces, a tab and a newline around and between the six digits don't stop the code from being
    // accepted.
    const auto done = totp.verifyTOTP(required->challenge, " 123\t456\n");
    EXPECT_TRUE(std::holds_alternative<LoginAuthenticated>(done));
    EXPECT_EQ(totp.me().totpEnabled, true);

    const APIError wrong = aidra::testing::caughtAPIError([&] { client().login(ApiService::kManagerEmail, "faux"); });
    // A wrong password gives a 401 with no error code and the fixed invalid-credentials message,
    // compared here as a whole error.
    EXPECT_EQ(wrong, APIError(K::invalidCredentials, 401, std::nullopt, APIError::invalidCredentialsMessage()));
}

// Of the six raw entries only the last is kept. One lacks an id, one has a non-UUID id, two have
// an empty or numeric workspace_id, and one is not an object. With the two seeded hosts listed
// first, three hosts remain.
TEST_F(DevServiceAPI, HostListSkipsElementsThatCannotBeTrusted) {
    const std::string good = "0E2B2C4A-1111-4222-8333-0123456789AB";
    api->addRawHostEntry({{"name", "sans identifiant"}});
    api->addRawHostEntry({{"id", "pas-un-uuid"}});
    api->addRawHostEntry({{"id", "11111111-2222-4333-8444-555555555555"}, {"workspace_id", ""}});
    api->addRawHostEntry({{"id", "11111111-2222-4333-8444-555555555556"}, {"workspace_id", 7}});
    api->addRawHostEntry(42);
    api->addRawHostEntry({{"id", good}, {"name", "\u001b[31mMac\u202e rouge"}, {"tags", {"a", 1}}, {"online", "oui"}});
    const auto hosts = signedIn()->listHosts();
    ASSERT_EQ(hosts.size(), 3u);
    EXPECT_EQ(hosts[0].name, "Mac de l’accueil");
    EXPECT_EQ(hosts[0].groupName, "Accueil");
    EXPECT_TRUE(hosts[0].forceAllowed);
    EXPECT_TRUE(hosts[0].enrolledAt.has_value());
    EXPECT_EQ(hosts[1].workspaceName, "Cabinet Martin");
    // The kept entry's upper-case UUID comes back in lower case.
    EXPECT_EQ(hosts[2].id, "0e2b2c4a-1111-4222-8333-0123456789ab");
    // The escape sequence and the direction override are removed from the name. A tag list holding
    // a number gives no tags, and a non-boolean online value gives offline.
    EXPECT_EQ(hosts[2].name, "Mac rouge");
    EXPECT_TRUE(hosts[2].tags.empty());
    EXPECT_FALSE(hosts[2].online);
}

TEST_F(DevServiceAPI, ConsentedForcedAndClaimedGrants) {
    const std::string reception = hostNamed("Mac de l’accueil");  // forced access allowed
    const std::string laptop = hostNamed("MacBook de Sophie");    // forced access refused
    const auto managerClient = signedIn();
    APIClient& manager = *managerClient;

    // While the host is offline, the request fails with the offline message. putHostOnline, which
    // gives the host's six-digit code and key, is what makes sessions possible.
    EXPECT_EQ(aidra::testing::caughtAPIError([&] { manager.requestSession(reception, kViewerKey); }).message(), APIError::hostOfflineMessage());

    api->putHostOnline(reception, "482913", kHostKey);
    // The id is sent in upper case and still matches the host.
    std::string upper = reception;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    const SessionGrant consented = manager.requestSession(upper, kViewerKey);
    EXPECT_EQ(consented.agentPublicKey, Bytes(32, 0x42));
    EXPECT_FALSE(consented.forced);
    // The ticket both builds a viewer URL and redeems at the service for the same viewer key and
    // session.
    EXPECT_TRUE(endpoint->viewerURL(consented.ticket).has_value());
    const auto redeemed = service.tickets().redeem(consented.ticket);
    ASSERT_TRUE(redeemed.has_value());
    EXPECT_EQ(redeemed->viewer.viewerPubkey, kViewerKey);
    EXPECT_EQ(redeemed->sessionID, consented.sessionID);

    // The reason's leading spaces and trailing newline are trimmed before it reaches the ticket.
    const SessionGrant forced = manager.requestForcedSession(reception, kViewerKey, "  Panne du serveur de fichiers\n");
    EXPECT_TRUE(forced.forced);
    EXPECT_EQ(service.tickets().redeem(forced.ticket)->viewer.reason, "Panne du serveur de fichiers");

    api->putHostOnline(laptop, "551177", kHostKey);
    // The laptop refuses forced access, so even the manager gets the force-not-allowed message. A
    // technician is refused forcing even on the host that allows it.
    const APIError refused = aidra::testing::caughtAPIError([&] { manager.requestForcedSession(laptop, kViewerKey, "Urgence"); });
    EXPECT_EQ(refused.kind(), K::forbidden);
    EXPECT_EQ(refused.message(), APIError::forceNotAllowedMessage());
    EXPECT_EQ(aidra::testing::caughtAPIError([&] { signedIn(ApiService::kTechnicianEmail)->requestForcedSession(reception, kViewerKey, "Urgence"); }).kind(),
              K::forbidden);

    // The space inside the laptop's code is accepted, and the code matches the one the laptop was
    // put online with. An unknown code is notFound, with its own message.
    const SessionGrant claimed = manager.claimSession("551 177", kViewerKey);
    EXPECT_EQ(service.tickets().redeem(claimed.ticket)->sessionID, claimed.sessionID);
    const APIError unknown = aidra::testing::caughtAPIError([&] { manager.claimSession("000000", kViewerKey); });
    EXPECT_EQ(unknown.kind(), K::notFound);
    EXPECT_EQ(unknown.message(), APIError::unknownSessionCodeMessage());
}

// Catalogue changes, favourites and enrolment tickets are checked against the service's own
// records through api, not only through the client's answers.
TEST_F(DevServiceAPI, HostRemovalEnrolmentCatalogueAndFavourite) {
    const auto managerClient = signedIn();
    APIClient& manager = *managerClient;
    const std::string reception = hostNamed("Mac de l’accueil");
    const std::string laptop = hostNamed("MacBook de Sophie");
    const std::string workspace = *api->host(laptop)->workspaceID;

    manager.updateCatalogue(reception, "Compta", {"étage 2", "imprimante"});
    EXPECT_EQ(api->host(reception)->groupName, "Compta");
    EXPECT_EQ(api->host(reception)->tags, (std::vector<std::string>{"étage 2", "imprimante"}));

    const std::string me = api->operatorByEmail(ApiService::kManagerEmail)->id;
    // Favourites are kept per operator, so the set is read for the manager's own id.
    manager.setFavorite(reception, true);
    EXPECT_EQ(api->favorites(me), (std::set<std::string>{reception}));
    EXPECT_TRUE(manager.listHosts().at(0).favorite);
    manager.setFavorite(reception, false);
    EXPECT_TRUE(api->favorites(me).empty());

    // Without a workspace, the ticket has a six-digit code, a 600-second lifetime, an expiry time
    // and an id, and the service records no workspace for it.
    const EnrolmentTicket common = manager.createEnrolment(std::nullopt);
    EXPECT_TRUE(RelayText::isSixDigitCode(common.code));
    EXPECT_EQ(common.expiresIn, std::chrono::seconds(600));
    EXPECT_TRUE(common.expiresAt.has_value());
    ASSERT_TRUE(common.id.has_value());
    EXPECT_EQ(api->enrolmentByCode(common.code)->workspaceID, std::nullopt);
    const EnrolmentTicket inWorkspace = manager.createEnrolment(workspace);
    EXPECT_EQ(api->enrolments().at(*inWorkspace.id).workspaceID, workspace);
    manager.deleteEnrolment(*common.id);
    EXPECT_EQ(api->enrolments().count(*common.id), 0u);
    // Deleting the same enrolment a second time is notFound.
    EXPECT_EQ(aidra::testing::caughtAPIError([&] { manager.deleteEnrolment(*common.id); }).kind(), K::notFound);

    manager.deleteHost(reception);
    EXPECT_FALSE(api->host(reception).has_value());
    // One of the two seeded hosts is left.
    EXPECT_EQ(manager.listHosts().size(), 1u);
    // Deleting a host that no longer exists gives the same message as an offline host.
    EXPECT_EQ(aidra::testing::caughtAPIError([&] { manager.deleteHost(reception); }).message(), APIError::hostOfflineMessage());
}

TEST_F(DevServiceAPI, WorkspacesAndAccess) {
    const auto managerClient = signedIn();
    APIClient& manager = *managerClient;
    const std::string laptop = hostNamed("MacBook de Sophie");
    const std::string technician = api->operatorByEmail(ApiService::kTechnicianEmail)->id;

    // The manager starts with one workspace and sees three operators, the technician among them as
    // active.
    const auto initial = manager.listWorkspaces();
    ASSERT_EQ(initial.size(), 1u);
    const WorkspaceSummary created = manager.createWorkspace("Étude Rochat");
    EXPECT_EQ(created.name, "Étude Rochat");
    // A second workspace with the same name is a conflict.
    EXPECT_EQ(aidra::testing::caughtAPIError([&] { manager.createWorkspace("Étude Rochat"); }).kind(), K::conflict);
    manager.updateWorkspace(created.id, "Étude Rochat & fils", false);
    EXPECT_EQ(api->workspace(created.id)->name, "Étude Rochat & fils");

    const std::vector<OperatorSummary> operators = manager.listOperators();
    EXPECT_EQ(operators.size(), 3u);
    EXPECT_TRUE(std::any_of(operators.begin(), operators.end(),
                            [&](const auto& o) { return o.id == technician && o.role == "technician" && o.status == "active"; }));

    manager.moveHost(laptop, created.id);
    EXPECT_EQ(api->host(laptop)->workspaceID, created.id);
    // With the laptop moved in, the update with its last argument true is refused with
    // workspace_conflict. Once the host is moved out, the same update succeeds and the workspace
    // is gone from the list.
    const APIError occupied = aidra::testing::caughtAPIError([&] { manager.updateWorkspace(created.id, "Étude Rochat & fils", true); });
    EXPECT_EQ(occupied.code(), "workspace_conflict");
    manager.moveHost(laptop, std::nullopt);
    EXPECT_EQ(api->host(laptop)->workspaceID, std::nullopt);

    // A grant without an end has no expiry. Granting again with an end replaces it, still leaving
    // a single entry.
    manager.grantAccess(created.id, technician, std::nullopt);
    EXPECT_EQ(api->access(created.id, technician)->expiresAt, std::nullopt);
    // Floored to whole seconds, so the value read back can compare equal whatever sub-second
    // precision the exchange keeps.
    const Date end = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) + std::chrono::hours(48);
    manager.grantAccess(created.id, technician, end);
    auto list = manager.listAccess(created.id);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].operatorID, technician);
    EXPECT_EQ(list[0].expiresAt, end);
    EXPECT_TRUE(list[0].isActive());
    // Revoking keeps the entry in the list, only no longer active.
    manager.revokeAccess(created.id, technician);
    list = manager.listAccess(created.id);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_FALSE(list[0].isActive());

    manager.updateWorkspace(created.id, "Étude Rochat & fils", true);
    EXPECT_EQ(manager.listWorkspaces().size(), 1u);
    // An unknown but well-formed workspace id gets the localized not-found text.
    const APIError gone = aidra::testing::caughtAPIError([&] { manager.listAccess("99999999-2222-4333-8444-555555555555"); });
    EXPECT_EQ(gone.message(), tr("Espace client ou attribution introuvable."));
    // Creating a workspace is forbidden to a technician.
    EXPECT_EQ(aidra::testing::caughtAPIError([&] { signedIn(ApiService::kTechnicianEmail)->createWorkspace("x"); }).kind(), K::forbidden);
}

// Each check made before sending throws and leaves the service untouched.
TEST_F(DevServiceAPI, PreSendChecksSendNothing) {
    APIClient c = client(std::string(43, 'a'));
    const std::string host = "0e2b2c4a-1111-4222-8333-0123456789ab";
    const std::string ws = "11111111-2222-4333-8444-555555555555";
    // Every expected error carries status 0: none comes from an HTTP answer, as the request count
    // at the end confirms. Malformed workspace or operator ids fail as malformed, while a
    // malformed host id gets the unknown-host error.
    const APIError unknownHost(K::notFound, 0, "unknown_host", APIError::hostOfflineMessage());
    const APIError badID = APIError::malformed("identifiant de ressource invalide");
    const APIError reason(K::badRequest, 0, "reason_required", APIError::reasonRequiredMessage());
    // A session code must be exactly six ASCII digits: five, seven, Arabic-Indic and full-width
    // digits all fail, while a space inside is allowed.
    const APIError code(K::badRequest, 0, "malformed_request", tr("Le code de séance compte exactement six chiffres."));
    struct Check {
        const char* what;
        std::function<void()> call;
        APIError expected;
    };
    // Where two arguments are bad, the order of the checks shows. A blank reason, or one of only
    // control and format characters, is reported before a bad host, and a bad workspace before a
    // bad host.
    const std::vector<Check> checks = {
        {"session, bad host", [&] { c.requestSession("nope", kViewerKey); }, unknownHost},
        {"session, braced host", [&] { c.requestSession("{" + host + "}", kViewerKey); }, unknownHost},
        {"forced, blank reason first", [&] { c.requestForcedSession("nope", kViewerKey, " \t\n"); }, reason},
        {"forced, only controls and format", [&] { c.requestForcedSession(host, kViewerKey, "\x01\u200B\u202E\x1B[0m"); }, reason},
        {"forced, bad host", [&] { c.requestForcedSession("nope", kViewerKey, "Urgence"); }, unknownHost},
        {"claim, five digits", [&] { c.claimSession("12345", kViewerKey); }, code},
        {"claim, seven digits", [&] { c.claimSession("123 4567", kViewerKey); }, code},
        {"claim, Arabic-Indic digits", [&] { c.claimSession("\u0661\u0662\u0663\u0664\u0665\u0666", kViewerKey); }, code},
        {"claim, full-width digits", [&] { c.claimSession("\uFF11\uFF12\uFF13\uFF14\uFF15\uFF16", kViewerKey); }, code},
        {"delete host", [&] { c.deleteHost("nope"); }, unknownHost},
        {"favourite", [&] { c.setFavorite("nope", true); }, unknownHost},
        {"catalogue", [&] { c.updateCatalogue("nope", "g", {}); }, unknownHost},
        {"enrolment, bad workspace", [&] { c.createEnrolment("nope"); }, badID},
        {"update workspace", [&] { c.updateWorkspace("nope", "n", false); }, badID},
        {"move host, bad workspace first", [&] { c.moveHost("nope", "nope"); }, badID},
        {"move host, bad host", [&] { c.moveHost("nope", ws); }, unknownHost},
        {"list access", [&] { c.listAccess("nope"); }, badID},
        {"grant, bad workspace", [&] { c.grantAccess("nope", host, std::nullopt); }, badID},
        {"grant, bad operator", [&] { c.grantAccess(ws, "nope", std::nullopt); }, badID},
        {"revoke, bad operator", [&] { c.revokeAccess(ws, "nope"); }, badID},
    };
    for (const auto& check : checks) EXPECT_EQ(aidra::testing::caughtAPIError(check.call), check.expected) << check.what;
    // Deleting an enrolment by a non-UUID id returns without error, and logout without a token
    // returns true; neither reaches the service.
    EXPECT_NO_THROW(c.deleteEnrolment("not-a-uuid"));
    EXPECT_TRUE(client().logout());
    EXPECT_EQ(api->requestCount(), 0u);
}

// Per-route faults: status and code, unreadable bodies, cookies, redirects, drops, delays.
TEST_F(DevServiceAPI, InjectedFaults) {
    const auto cClient = signedIn();
    APIClient& c = *cClient;
    const auto token = c.sessionToken();

    // Each fault applies to one route and, with times 1, only to the next request on it, so later
    // calls on that route are answered normally.
    api->inject("GET /api/hosts", {.status = 503, .errorCode = "intervention_capacity", .times = 1});
    // A 503 maps to unavailable and keeps both the status and the service's error code.
    const APIError capacity = aidra::testing::caughtAPIError([&] { c.listHosts(); });
    EXPECT_EQ(capacity.kind(), K::unavailable);
    EXPECT_EQ(capacity.status(), 503);
    EXPECT_EQ(capacity.code(), "intervention_capacity");

    api->inject("GET /api/hosts", {.body = R"({"hosts":)", .times = 1});
    // A truncated body becomes a malformed error that names the list.
    EXPECT_EQ(aidra::testing::caughtAPIError([&] { c.listHosts(); }), APIError::malformed("liste des postes illisible"));
    api->inject("GET /api/workspaces", {.body = R"({"workspaces":[{"id":"x","name":"y"}]})", .times = 1});
    // A workspace with a non-UUID id escapes as ProtoJSONError rather than as an APIError.
    EXPECT_THROW(c.listWorkspaces(), ProtoJSONError);
    api->inject("POST /api/enrolment", {.body = R"({"code":"12a456"})", .times = 1});
    // A code with a letter in it is refused with the enrolment-code message.
    EXPECT_EQ(aidra::testing::caughtAPIError([&] { c.createEnrolment(std::nullopt); }).message(), APIError::enrolmentCodeMessage());

    // Redirects are answers: the target is never contacted.
    ::aidra::testing::LoopbackHTTPServer elsewhere([](const auto&) { return ::aidra::testing::LoopbackHTTPServer::respond(200, {}, "{}"); });
    // The fault answers with a 302 pointing at a second loopback server; the client reports it as
    // unexpected.
    api->inject("GET /api/me", {.redirectTo = elsewhere.base() + "/api/me", .times = 1});
    const APIError moved = aidra::testing::caughtAPIError([&] { c.me(); });
    EXPECT_EQ(moved.kind(), K::unexpected);
    EXPECT_EQ(moved.status(), 302);
    EXPECT_EQ(elsewhere.count(), 0u);

    api->inject("GET /api/me", {.drop = true, .times = 1});
    // A dropped connection is reported as unreachable, named by the endpoint's display name, and
    // leaves the token as it was.
    EXPECT_EQ(aidra::testing::caughtAPIError([&] { c.me(); }), APIError::unreachable(endpoint->displayName()));
    EXPECT_EQ(c.sessionToken(), token);

    // Sign-in cookies: missing or invalid fail and keep the old token; an extra one is never sent back.
    for (auto cookie : {ApiFault::Cookie::missing, ApiFault::Cookie::invalid}) {
        api->inject("POST /api/auth/login", {.cookie = cookie, .times = 1});
        EXPECT_EQ(aidra::testing::caughtAPIError([&] { c.login(ApiService::kTechnicianEmail, ApiService::kPassword); }),
                  APIError::malformed("session ouverte sans cookie de session"));
        EXPECT_EQ(c.sessionToken(), token);
    }
    // With an extra cookie, the sign-in succeeds and replaces the token, and the next call sends
    // only the session cookie.
    api->inject("POST /api/auth/login", {.cookie = ApiFault::Cookie::extra, .times = 1});
    c.login(ApiService::kTechnicianEmail, ApiService::kPassword);
    EXPECT_NE(c.sessionToken(), token);
    c.me();
    EXPECT_EQ(lastCookie(), "aidra_session=" + *c.sessionToken());

    // A 401 to the poll keeps the token; a 401 to an authenticated call drops it.
    const DesktopLogin login = c.startDesktopLogin();
    // Before approval, a 401 from the poll is unauthenticated, but the existing token stays.
    api->inject("POST /api/desktop-login/poll", {.status = 401, .times = 1});
    EXPECT_EQ(aidra::testing::caughtAPIError([&] { c.pollDesktopLogin(login); }).kind(), K::unauthenticated);
    EXPECT_TRUE(c.sessionToken().has_value());
    // After approval, a poll answer without a cookie is malformed, with a message distinct from
    // the sign-in one.
    api->inject("POST /api/desktop-login/poll", {.cookie = ApiFault::Cookie::missing, .times = 1});
    ASSERT_TRUE(api->approveDesktopLogin(login.userCode, ApiService::kManagerEmail));
    EXPECT_EQ(aidra::testing::caughtAPIError([&] { c.pollDesktopLogin(login); }), APIError::malformed("session ouverte sans cookie"));
    // A 401 from an ordinary authenticated call clears the token.
    api->inject("GET /api/operators", {.status = 401, .times = 1});
    EXPECT_EQ(aidra::testing::caughtAPIError([&] { c.listOperators(); }).kind(), K::unauthenticated);
    EXPECT_EQ(c.sessionToken(), std::nullopt);
}

TEST_F(DevServiceAPI, StalledAnswerFailsAfterTheIdleTimeout) {
    // Signed in on the usual limit: a loaded machine may take longer than the short one to answer.
    const auto token = signedIn()->sessionToken();
    // Replaced after sign-in. client() reads transport when called, so only the client built below
    // uses the 200 ms idle limit.
    transport = std::make_shared<http::CurlHTTPTransport>(
        http::CurlHTTPTransport::Options{.idleTimeout = std::chrono::milliseconds(200), .caFile = std::nullopt});
    APIClient c = client(token);
    // The answer is held for 30 seconds, far beyond the idle limit, so the call fails as
    // unreachable long before; the delay is then released.
    api->inject("GET /api/me", {.delay = std::chrono::seconds(30), .times = 1});
    EXPECT_EQ(aidra::testing::caughtAPIError([&] { c.me(); }).kind(), K::unreachable);
    api->releaseDelays();
}

// The service's checks do catch a client that breaks the rules.
TEST_F(DevServiceAPI, TheServiceRecordsViolations) {
    // The raw requests below break rules on purpose, so tear-down must not count them.
    expectNoViolations = false;
    http::HTTPRequest request;
    request.method = "GET";
    request.url = service.baseURL() + "/api/hosts?x=1";
    request.headers = {{"Content-Type", "application/json"}, {"Cookie", "aidra_session=abc; suivi=1"}};
    // Sent through the transport directly, bypassing APIClient: a query string, a Content-Type
    // with no body, no Accept or User-Agent, and a cookie holding more than the session.
    transport->send(request);
    request.method = "POST";
    request.url = service.baseURL() + "/api/auth/login";
    request.headers = {{"Accept", "application/json"}, {"Cookie", "aidra_session=abcdefghijklmnopq"}};
    request.body = R"({"email":"a","password":"b","extra":1})";
    // The login carries a session cookie on a call that takes none, no Content-Type, and an
    // unexpected body field.
    transport->send(request);
    const auto v = api->violations();
    // Each expected violation is matched as a substring of any recorded one, so the order and the
    // rest of the text don't matter.
    const auto has = [&](const std::string& part) {
        return std::any_of(v.begin(), v.end(), [&](const std::string& s) { return s.find(part) != std::string::npos; });
    };
    for (const char* part : {"GET /api/hosts: Accept", "User-Agent (absent)", "query string", "Content-Type without a body",
                             "GET /api/hosts: Cookie aidra_session=abc; suivi=1", "POST /api/auth/login: Content-Type is not",
                             "Cookie on a call without session", "POST /api/auth/login: body"})
        EXPECT_TRUE(has(part)) << part;
}

// Parallel calls on one client while it signs out: no data race (run under ThreadSanitizer).
TEST_F(DevServiceAPI, ParallelCallsWithAConcurrentLogout) {
    const auto cClient = signedIn();
    APIClient& c = *cClient;
    // Six threads make four calls each, half listing hosts and half reading the account, while a
    // seventh signs out. Each call either answers or fails as unauthenticated, so the two counts
    // add up to 24.
    std::atomic<int> answered{0}, refused{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i)
        threads.emplace_back([&, i] {
            for (int j = 0; j < 4; ++j) {
                try {
                    if (i % 2) c.listHosts();
                    else c.me();
                    ++answered;
                } catch (const APIError& e) {
                    EXPECT_EQ(e.kind(), K::unauthenticated);
                    ++refused;
                }
            }
        });
    threads.emplace_back([&] { EXPECT_TRUE(c.logout()); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(answered + refused, 24);
    // Once every thread has ended, the token is gone, whatever the interleaving.
    EXPECT_EQ(c.sessionToken(), std::nullopt);
}

TEST_F(DevServiceAPI, AvailabilityFollowsTheDrainSwitch) {
    // Read from the base URL, not through APIClient: an idle service reports draining as false and
    // has no maintenance notice.
    const auto idle = ServiceStatusReader::read(service.baseURL());
    ASSERT_TRUE(idle.has_value());
    EXPECT_EQ(idle->draining, std::optional<bool>(false));
    EXPECT_FALSE(idle->maintenanceNotice().has_value());

    // With draining set to 120, the status equals make(true, 120) and carries a maintenance
    // notice.
    api->setDraining(120);
    const auto draining = ServiceStatusReader::read(service.baseURL());
    ASSERT_TRUE(draining.has_value());
    EXPECT_EQ(*draining, ServiceStatus::make(true, 120));
    EXPECT_TRUE(draining->maintenanceNotice().has_value());
}
