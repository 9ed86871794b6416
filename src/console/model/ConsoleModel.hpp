#pragma once
// The console's one main model: who is signed in to which service, the host list,
// the open sessions, and the texts the sign-in view and the host list show.
//
// It is bound to one thread, the one that runs its `main` executor (the interface's
// thread): every operation is called there, every field is read there, and every
// change is announced there. Service calls block, so they run on the `io` executor
// and their results come back to `main`; each flow that changes who is signed in
// raises the account epoch first, and a result that comes back after the epoch
// changed is dropped (a session it opened on the service is revoked). Sleeps are
// timers on `main`, so tests drive them with a ManualExecutor.
//
// Observers get one coarse call after each step that changed published state and
// re-render from the fields:
//   auto model = std::make_unique<aidra::ConsoleModel>(std::move(services));
//   model->observe([&] { view.render(*model); });
//   model->restoreSession();
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console/enrolment/EnrolmentController.hpp"
#include "console/model/AuthState.hpp"
#include "console/model/BrowserOpener.hpp"
#include "console/model/RegisteredSession.hpp"
#include "console/service/APIClient.hpp"
#include "console/service/RelayDate.hpp"
#include "console/service/ServerEndpoint.hpp"
#include "console/service/ServiceRecords.hpp"
#include "console/service/ServiceResult.hpp"
#include "console/service/SessionTokenStore.hpp"
#include "console/viewer/PinStore.hpp"
#include "console/workspaces/WorkspaceModel.hpp"
#include "console/workspaces/WorkspaceService.hpp"
#include "core/dispatch/Executor.hpp"
#include "core/dispatch/ObserverList.hpp"
#include "core/secrets/SecretStore.hpp"
#include "core/session/ServiceStatus.hpp"
#include "core/settings/SettingsStore.hpp"

namespace aidra {

// Everything the model works through. readServiceStatus, wallClock and userAgent
// have working defaults; the rest is required.
struct ConsoleModelServices {
    ExecutorRef main;  // the model's thread and its timers
    ExecutorRef io;    // where blocking service calls run (several at once, ideally)
    std::shared_ptr<SecretStore> store;  // the session tokens and the pinned host keys
    std::vector<std::string> keychainWarnings;
    bool keychainAvailable = true;
    std::shared_ptr<settings::SettingsStore> defaults;
    std::shared_ptr<http::HTTPTransport> transport;  // handed to every API client
    std::shared_ptr<BrowserOpener> browser;
    // The service's availability for a base address; none on any failure. Blocking, run
    // on io. Default: ServiceStatusReader::read.
    std::function<std::optional<ServiceStatus>(const std::string& baseURL)> readServiceStatus;
    SessionFactory makeSession;
    std::shared_ptr<CeremonySessionFactory> ceremonies;  // the enrolments' sessions
    std::function<Date()> wallClock;  // default: the system clock
    std::string userAgent;             // default: ConsoleIdentity::userAgent()
};

// The services of the running console: the console's keychain opened after its probe
// (its warning lines, and whether it can be used at all), the process's user defaults,
// a libcurl transport and the availability reader. The interface brings its thread, an
// executor for the blocking calls, its browser and the factories of sessions.
ConsoleModelServices standardConsoleModelServices(ExecutorRef main, ExecutorRef io, std::shared_ptr<BrowserOpener> browser,
                                                  SessionFactory makeSession,
                                                  std::shared_ptr<CeremonySessionFactory> ceremonies);

class ConsoleModel {
public:
    // User-default keys.
    static constexpr std::string_view endpointKey = "relais";
    static constexpr std::string_view rememberMeKey = "resterConnecte";
    static constexpr std::string_view lastEmailKey = "derniereAdresse";

    static constexpr std::chrono::seconds refreshInterval{15};
    static constexpr std::chrono::seconds browserPollInterval{2};
    static constexpr int browserPollLimit = 150;
    static constexpr std::chrono::seconds delayedRefreshDelay{1};
    // A stored session's lifetime when the service gives none.
    static constexpr std::chrono::seconds defaultSessionLifetime{43200};

    // Reads the defaults and the pinned hosts; makes no request.
    explicit ConsoleModel(ConsoleModelServices services);
    ~ConsoleModel();
    ConsoleModel(const ConsoleModel&) = delete;
    ConsoleModel& operator=(const ConsoleModel&) = delete;

    // Observers: called on the model's thread after changes of published state.
    using ObserverID = ObserverList::ID;
    ObserverID observe(std::function<void()> observer) { return observers_.add(std::move(observer)); }
    void unobserve(ObserverID id) { observers_.remove(id); }

    // Published state.
    const AuthState& auth() const { return auth_; }
    const std::optional<OperatorAccount>& account() const { return account_; }
    const ServerEndpoint& endpoint() const { return endpoint_; }
    const std::vector<HostSummary>& hosts() const { return hosts_; }
    const std::set<std::string>& pinnedHostIDs() const { return pinnedHostIDs_; }
    const std::optional<Date>& lastRefresh() const { return lastRefresh_; }
    bool refreshing() const { return refreshing_; }
    const std::optional<std::string>& listError() const { return listError_; }
    const std::optional<std::string>& serviceNotice() const { return serviceNotice_; }
    const std::optional<std::string>& loginError() const { return loginError_; }
    const std::optional<std::string>& loginNotice() const { return loginNotice_; }
    const std::optional<std::string>& browserCode() const { return browserCode_; }
    bool rememberMe() const { return rememberMe_; }
    // Writes "resterConnecte" on every call, also when the value does not change.
    void setRememberMe(bool remember);
    const std::string& lastEmail() const { return lastEmail_; }
    const std::map<std::string, std::shared_ptr<RegisteredSession>>& sessions() const { return sessions_; }
    std::int64_t sessionRevision() const { return sessionRevision_; }

    // The rest.
    const std::function<void()>& checkForUpdates() const { return checkForUpdates_; }
    void setCheckForUpdates(std::function<void()> action);
    const std::vector<std::string>& keychainWarnings() const { return keychainWarnings_; }
    bool keychainAvailable() const { return keychainAvailable_; }
    const PinStore& pins() const { return *pins_; }
    const SessionTokenStore& tokens() const { return tokens_; }
    // The client of the current identity; replaced (a new object) by every identity flow
    // but expiry, so that screens can compare it by identity.
    const std::shared_ptr<APIClient>& api() const { return api_; }
    std::int64_t accountEpoch() const { return accountEpoch_; }
    bool autoRefreshRunning() const { return refreshTask_ != nullptr; }
    bool browserLoginRunning() const { return browserLoginTask_ != nullptr; }

    // Restore and service choice.
    // Acts on its first call only: signs in with the stored session of the current service.
    void restoreSession();
    // Only while signed out or restoring.
    void selectEndpoint(const ServerEndpoint& endpoint);

    // Browser sign-in: opens the service's sign-in page and polls every 2 s, at most
    // 150 times, until the pairing code shown in browserCode() is confirmed there.
    void startBrowserLogin();
    // The same with the page opened by `opener` instead of the browser.
    void startBrowserLogin(const std::function<bool(const std::string& address)>& opener);
    void cancelBrowserLogin();

    // Password and one-time-code sign-in (no view offers them).
    void signIn(std::string_view email, const std::string& password);
    void submitTOTP(const std::string& code);
    void cancelTOTP();

    // The host list and availability loop: at once, then 15 s after each cycle ends.
    void startAutoRefresh();
    void stopAutoRefresh();
    // Local reset first, then the token's revocation on the service.
    void signOut();
    // Local reset after the service refused the token; no request.
    void expireSession();

    // Host list.
    // Does nothing unless signed in and no refresh runs; `done` is called once either way.
    void refreshHosts(std::function<void()> done = {});
    // Deletes the host on the service, forgets its pin, refreshes the list; `done` gets
    // none on success or the service's error (a refused token expires the session first).
    void removeHost(const HostSummary& host, std::function<void(std::optional<APIError>)> done);
    bool isPinned(std::string_view hostID) const { return pinnedHostIDs_.contains(std::string(hostID)); }

    // Sessions: each returns the session's UUID for a window, or none.
    // A running session with that host when there is one, else a new consented one.
    std::optional<std::string> openSession(const HostSummary& host);
    std::optional<std::string> openForcedSession(const HostSummary& host, std::string_view reason);
    // The client's six-digit code, white space anywhere ignored.
    std::optional<std::string> openCodeSession(std::string_view code);
    // Builds, registers and starts one session; never fails.
    std::string makeSession(const SessionKind& kind, std::string title, GrantFunction obtainGrant);
    std::shared_ptr<RegisteredSession> sessionController(const std::string& id) const;
    void closeSession(const std::string& id);
    // Stops every registered session, ended ones included; the registry is unchanged.
    void closeAllSessions();

    // Enrolments, workspace administration and web pages.
    // A new enrolment in the workspace (none: the common fleet) over the current client,
    // service and pins; the caller owns it. It lists the model's hosts when it joins,
    // and a pinned key reloads the pinned hosts at once and the list one second later.
    std::shared_ptr<EnrolmentController> makeEnrolmentController(std::optional<std::string> workspaceID,
                                                                 std::optional<std::string> workspaceName);
    // The workspace calls over the current client: the same object until the client changes.
    std::shared_ptr<WorkspaceService> workspaceService();
    // The model as workspace administration sees it; it does nothing once the model is gone.
    std::shared_ptr<WorkspaceModel> workspaceModel();
    void openWebConsole();
    void openInterventionFolders();
    void openProfile();
    // The sign-in page of a desktop sign-in request: "/console/?liaison=" + request id;
    // none unless the id is a UUID.
    static std::optional<std::string> browserLoginAddress(const ServerEndpoint& endpoint, std::string_view requestID);

private:
    struct Life {};
    class WorkspaceAdapter;
    struct Task;
    using TaskRef = std::shared_ptr<Task>;
    class Batch;

    // Runs `work` on io and `then` with its result back on main, unless the model is gone.
    template <class Work, class Then>
    void callService(Work work, Then then);
    // Runs `then` on main after `delay`, unless the model is gone or the task is cancelled.
    void sleep(const TaskRef& task, Duration delay, std::function<void()> then);
    std::shared_ptr<APIClient> freshClient(std::optional<std::string> token = std::nullopt) const;
    Date now() const { return wallClock_(); }
    std::set<std::string> readPinnedHostIDs() const;
    void cancelBrowserTask();
    void cancelRefreshTask();
    void revoke(const std::shared_ptr<APIClient>& client);
    // A grant function over `request`, run on io, answered on main.
    GrantFunction grantFunction(std::function<SessionGrant(const std::string& publicKey)> request) const;

    // Browser poll, one step each.
    struct BrowserPoll;
    void poll(const std::shared_ptr<BrowserPoll>& p);
    void pollConfirmed(const std::shared_ptr<BrowserPoll>& p, std::chrono::seconds lifetime);
    void pollFailed(const std::shared_ptr<BrowserPoll>& p, const ServiceFailure& error);
    bool pollStillApplies(const BrowserPoll& p) const;

    // Sends a password or code request on `client`; on failure `auth` becomes afterFailure.
    void sendLogin(std::function<LoginOutcome()> request, const std::shared_ptr<APIClient>& client, std::int64_t epoch,
                   AuthState afterFailure, std::function<void()> onAnswer);
    void handleLoginOutcome(const LoginOutcome& outcome, std::int64_t epoch);
    void refreshCycle(const TaskRef& task);
    void sessionEnded();
    void delayedRefresh();
    void publish();
    template <class T>
    void assign(T& field, T value);

    // Fixed.
    ExecutorRef main_, io_;
    std::vector<std::string> keychainWarnings_;
    bool keychainAvailable_;
    std::shared_ptr<const PinStore> pins_;
    SessionTokenStore tokens_;
    std::shared_ptr<settings::SettingsStore> defaults_;
    std::shared_ptr<http::HTTPTransport> transport_;
    std::shared_ptr<BrowserOpener> browser_;
    std::function<std::optional<ServiceStatus>(const std::string&)> readServiceStatus_;
    SessionFactory makeSession_;
    std::shared_ptr<CeremonySessionFactory> ceremonies_;
    std::function<Date()> wallClock_;
    std::string userAgent_;

    // Published.
    AuthState auth_ = AuthState::restoring();
    std::optional<OperatorAccount> account_;
    ServerEndpoint endpoint_;
    std::vector<HostSummary> hosts_;
    std::set<std::string> pinnedHostIDs_;
    std::optional<Date> lastRefresh_;
    bool refreshing_ = false;
    std::optional<std::string> listError_, serviceNotice_, loginError_, loginNotice_, browserCode_;
    bool rememberMe_ = true;
    std::string lastEmail_;
    std::map<std::string, std::shared_ptr<RegisteredSession>> sessions_;
    std::int64_t sessionRevision_ = 0;

    // Not published.
    std::function<void()> checkForUpdates_;
    std::shared_ptr<APIClient> api_;
    std::shared_ptr<WorkspaceService> workspaceService_;
    std::shared_ptr<APIClient> workspaceServiceClient_;
    TaskRef refreshTask_, browserLoginTask_;
    bool restored_ = false;
    std::int64_t accountEpoch_ = 0;

    ObserverList observers_;
    int batchDepth_ = 0;
    bool dirty_ = false;
    std::shared_ptr<Life> life_ = std::make_shared<Life>();
};

}  // namespace aidra
