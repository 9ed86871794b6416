// Construction, observers, the restore, the service choice, the enrolment factory
// and the web pages.
#include "console/model/ConsoleModel.hpp"

#include <stdexcept>

#include "console/model/ConsoleModelParts.hpp"
#include "console/viewer/ConsoleIdentity.hpp"
#include "console/viewer/ConsoleKeychain.hpp"
#include "core/crypto/Uuid.hpp"
#include "core/l10n/AidraLocalization.hpp"
#include "core/session/ServiceStatusReader.hpp"
#include "core/settings/StandardSettings.hpp"
#include "console/enrolment/APIClientEnrolmentService.hpp"
#include "console/workspaces/APIClientWorkspaceService.hpp"

namespace aidra {

namespace {

// Tests the value by its conversion to bool, so a null pointer and an empty std::function both
// throw invalid_argument naming what is missing. Returning the value lets the check sit inside a
// member initializer.
template <class T>
T required(T value, const char* what) {
    if (!value) throw std::invalid_argument(std::string("ConsoleModel needs ") + what);
    return value;
}

// The address under "relais" when it still parses; otherwise production, silently.
ServerEndpoint storedEndpoint(const settings::SettingsStore& defaults) {
    // A missing key and an unparsable one both end at production; the bad text stays stored until
    // selectEndpoint writes the key again.
    if (auto text = defaults.string(ConsoleModel::endpointKey)) {
        try {
            return ServerEndpoint::parse(*text);
        } catch (const ServerEndpoint::ParseError&) {
        }
    }
    return ServerEndpoint::production();
}

}  // namespace

ConsoleModelServices standardConsoleModelServices(ExecutorRef main, ExecutorRef io, std::shared_ptr<BrowserOpener> browser,
                                                  SessionFactory makeSession,
                                                  std::shared_ptr<CeremonySessionFactory> ceremonies) {
    // The keychain is opened once, and the store, the warning lines and the availability flag all
    // come from that same probe.
    const ConsoleKeychain keychain = ConsoleKeychain::open();
    ConsoleModelServices s;
    s.main = std::move(main);
    s.io = std::move(io);
    s.store = keychain.store();
    s.keychainWarnings = ConsoleKeychain::warnings(keychain.mode());
    s.keychainAvailable = !keychain.mode().isUnavailable();
    // The standard store lives as long as the process.
    s.defaults = std::shared_ptr<settings::SettingsStore>(&settings::standardSettings(), [](settings::SettingsStore*) {});
    s.transport = std::make_shared<http::CurlHTTPTransport>();
    s.browser = std::move(browser);
    s.makeSession = std::move(makeSession);
    s.ceremonies = std::move(ceremonies);
    return s;
}

// Initializers run in declaration order. endpoint_ dereferences defaults_, which works only
// because defaults_ is declared earlier. s.store is not moved because both pins_ and tokens_ take
// it.
ConsoleModel::ConsoleModel(ConsoleModelServices s)
    : main_(required(std::move(s.main), "a main executor")),
      io_(required(std::move(s.io), "an io executor")),
      keychainWarnings_(std::move(s.keychainWarnings)),
      keychainAvailable_(s.keychainAvailable),
      pins_(std::make_shared<PinStore>(required(s.store, "a secret store"))),
      tokens_(s.store),
      defaults_(required(std::move(s.defaults), "the defaults")),
      transport_(required(std::move(s.transport), "an HTTP transport")),
      browser_(required(std::move(s.browser), "a browser opener")),
      readServiceStatus_(std::move(s.readServiceStatus)),
      makeSession_(required(std::move(s.makeSession), "a session factory")),
      ceremonies_(required(std::move(s.ceremonies), "a ceremony session factory")),
      wallClock_(std::move(s.wallClock)),
      userAgent_(std::move(s.userAgent)),
      endpoint_(storedEndpoint(*defaults_)) {
    // Fills in the defaults for the three optional services after the required ones have been
    // checked.
    if (!readServiceStatus_) {
        readServiceStatus_ = [](const std::string& baseURL) { return ServiceStatusReader::read(baseURL); };
    }
    if (!wallClock_) wallClock_ = [] { return std::chrono::system_clock::now(); };
    if (userAgent_.empty()) userAgent_ = ConsoleIdentity::userAgent();

    // rememberMe is true when the key was never written.
    rememberMe_ = defaults_->boolean(rememberMeKey).value_or(true);
    lastEmail_ = defaults_->string(lastEmailKey).value_or("");
    // The first client carries no token, so nothing is sent before restoreSession or a sign-in.
    api_ = freshClient();
    pinnedHostIDs_ = readPinnedHostIDs();
}

ConsoleModel::~ConsoleModel() {
    // Resetting life_ first means callbacks already queued on main or io find their weak pointer
    // expired and return without touching this object.
    life_.reset();
    if (refreshTask_) refreshTask_->cancel();
    if (browserLoginTask_) browserLoginTask_->cancel();
}

void ConsoleModel::publish() {
    // Clearing the flag before notifying lets a change made by an observer set it afresh instead
    // of being lost.
    if (!dirty_) return;
    dirty_ = false;
    observers_.notify();
}

void ConsoleModel::setRememberMe(bool remember) {
    Batch batch(*this);
    assign(rememberMe_, remember);
    defaults_->setBoolean(rememberMeKey, remember);
}

// The action is stored directly and marked dirty without a comparison, so observers are told on
// every call.
void ConsoleModel::setCheckForUpdates(std::function<void()> action) {
    Batch batch(*this);
    checkForUpdates_ = std::move(action);
    dirty_ = true;
}

std::shared_ptr<APIClient> ConsoleModel::freshClient(std::optional<std::string> token) const {
    return std::make_shared<APIClient>(endpoint_, transport_, std::move(token), userAgent_);
}

std::set<std::string> ConsoleModel::readPinnedHostIDs() const {
    // Any exception from the pin store reads as no pinned hosts, so neither the constructor nor
    // the pin callback throws because of it.
    try {
        return pins_->pinnedHostIDs();
    } catch (...) {
        return {};
    }
}

void ConsoleModel::sleep(const TaskRef& task, Duration delay, std::function<void()> then) {
    // The timer handle is kept in task->sleeping. It is reset before then() runs, so then() can
    // start another sleep on the same task.
    task->sleeping = main_->postAfter(delay, [task, then = std::move(then), life = std::weak_ptr<Life>(life_)] {
        if (!life.lock() || task->cancelled) return;
        task->sleeping.reset();
        then();
    });
}

void ConsoleModel::revoke(const std::shared_ptr<APIClient>& client) {
    // The logout result is dropped, failures included; the local state was already reset by the
    // caller.
    callService([client] { return client->logout(); }, [](ServiceResult<bool>) {});
}

// Restore and service choice.

void ConsoleModel::restoreSession() {
    // restored_ is set before anything else, so a second call does nothing even if the first found
    // no stored session.
    if (restored_) return;
    restored_ = true;
    Batch batch(*this);
    // The epoch is raised so that a me() answer arriving after a service change or another sign-in
    // is dropped at the check below.
    const std::int64_t epoch = ++accountEpoch_;
    const auto stored = tokens_.load(endpoint_, now());
    if (!stored) {
        assign(auth_, AuthState::loggedOut());
        return;
    }
    assign(lastEmail_, stored->email);
    api_ = freshClient(stored->token);
    callService([client = api_] { return client->me(); }, [this, epoch](ServiceResult<OperatorAccount> result) {
        Batch batch(*this);
        if (accountEpoch_ != epoch) return;
        if (result.ok()) {
            assign(account_, std::optional(result.value()));
            assign(auth_, AuthState::authenticated());
            startAutoRefresh();
            return;
        }
        // Only a refused token clears the stored session; any other failure keeps it for the next
        // start and shows the service's message instead.
        if (result.failure().is(APIError::Kind::unauthenticated)) {
            tokens_.clear(endpoint_);
            assign(auth_, AuthState::loggedOut());
            assign(loginNotice_, std::optional(tr("Votre session précédente a expiré. Reconnectez-vous.")));
            return;
        }
        // The stored session stays for the next start.
        assign(auth_, AuthState::loggedOut());
        assign(loginError_, std::optional(result.failure().message()));
    });
}

void ConsoleModel::selectEndpoint(const ServerEndpoint& endpoint) {
    // Any other state is ignored, so the service cannot change while signed in or during a
    // sign-in.
    if (!auth_.is(AuthState::Case::loggedOut) && !auth_.is(AuthState::Case::restoring)) return;
    Batch batch(*this);
    // Raising the epoch drops a restore answer still pending for the previous service.
    ++accountEpoch_;
    if (!(endpoint_ == endpoint)) {
        endpoint_ = endpoint;
        dirty_ = true;
    }
    assign(auth_, AuthState::loggedOut());
    // The key is written even when the address is unchanged, and api_ becomes a new client without
    // a token in every case.
    defaults_->setString(endpointKey, endpoint_.baseURL());
    api_ = freshClient();
}

// Enrolments, workspace administration and web pages.

std::shared_ptr<EnrolmentController> ConsoleModel::makeEnrolmentController(std::optional<std::string> workspaceID,
                                                                           std::optional<std::string> workspaceName) {
    // Both callbacks hold only a weak pointer to life_, so after the model is destroyed they
    // return without touching this object.
    const std::weak_ptr<Life> life = life_;
    // The host IDs are read from hosts_ when the controller calls, not when the controller is
    // made.
    auto existingHostIDs = [this, life] {
        std::set<std::string> ids;
        if (!life.lock()) return ids;
        for (const auto& host : hosts_) ids.insert(host.id);
        return ids;
    };
    auto onPinned = [this, life] {
        if (!life.lock()) return;
        Batch batch(*this);
        assign(pinnedHostIDs_, readPinnedHostIDs());
        delayedRefresh();
    };
    // The enrolment service wraps api_ as it is now, so a later identity change does not reach
    // this controller.
    return EnrolmentController::make({main_, std::make_shared<APIClientEnrolmentService>(api_, io_), ceremonies_, endpoint_, pins_},
                                     std::move(workspaceID), std::move(workspaceName), std::move(existingHostIDs),
                                     std::move(onPinned));
}

std::shared_ptr<WorkspaceService> ConsoleModel::workspaceService() {
    // The cache is keyed on the client object's identity; each identity flow makes a new
    // APIClient, which forces a new service here.
    if (!workspaceService_ || workspaceServiceClient_ != api_) {
        workspaceService_ = std::make_shared<APIClientWorkspaceService>(api_, io_);
        workspaceServiceClient_ = api_;
    }
    return workspaceService_;
}

// Holds a plain reference to the model plus a weak pointer to its life. Every override checks the
// weak pointer before using the reference.
class ConsoleModel::WorkspaceAdapter final : public WorkspaceModel {
public:
    WorkspaceAdapter(ConsoleModel& model, std::weak_ptr<Life> life)
        : model_(model), life_(std::move(life)), executor_(model.main_), endpoint_(model.endpoint()) {}

    ExecutorRef executor() const override { return executor_; }
    Observation observe(std::function<void()> changed) override {
        if (!life_.lock()) return nullptr;
        const ObserverID id = model_.observe(std::move(changed));
        // The handle owns no object; when its last copy is released, the deleter unregisters the
        // observer, unless the model is already gone.
        return std::shared_ptr<void>(nullptr, [&model = model_, life = life_, id](void*) {
            if (life.lock()) model.unobserve(id);
        });
    }
    // Once the model is gone, this falls back to the address copied when the adapter was made.
    ServerEndpoint endpoint() const override { return life_.lock() ? model_.endpoint() : endpoint_; }

    bool isAuthenticated() const override {
        return life_.lock() && model_.auth().is(AuthState::Case::authenticated);
    }
    std::optional<OperatorAccount> account() const override {
        return life_.lock() ? model_.account() : std::nullopt;
    }
    std::shared_ptr<WorkspaceService> workspaceService() const override {
        return life_.lock() ? model_.workspaceService() : nullptr;
    }
    std::vector<HostSummary> hosts() const override {
        return life_.lock() ? model_.hosts() : std::vector<HostSummary>{};
    }
    void refreshHosts(std::function<void()> done) override {
        if (life_.lock()) {
            model_.refreshHosts(std::move(done));
        } else if (done) {
            done();
        }
    }
    std::shared_ptr<EnrolmentController> makeEnrolmentController(std::optional<std::string> workspaceID,
                                                                 std::optional<std::string> workspaceName) override {
        if (!life_.lock()) return nullptr;
        return model_.makeEnrolmentController(std::move(workspaceID), std::move(workspaceName));
    }

private:
    ConsoleModel& model_;
    std::weak_ptr<Life> life_;
    ExecutorRef executor_;
    ServerEndpoint endpoint_;  // the address once the model is gone
};

// Each call makes a new adapter; they all share the model's life_.
std::shared_ptr<WorkspaceModel> ConsoleModel::workspaceModel() { return std::make_shared<WorkspaceAdapter>(*this, life_); }

std::optional<std::string> ConsoleModel::browserLoginAddress(const ServerEndpoint& endpoint,
                                                             std::string_view requestID) {
    // A UUID needs no escaping in a query.
    if (!lowercaseUUID(requestID)) return std::nullopt;
    return endpoint.consoleURL() + "?liaison=" + std::string(requestID);
}

// The result of open is ignored, so a failed hand-off leaves no trace in the model.
void ConsoleModel::openWebConsole() { browser_->open(endpoint_.consoleURL()); }

void ConsoleModel::openInterventionFolders() { browser_->open(endpoint_.consoleURL() + "#dossiers-intervention"); }

void ConsoleModel::openProfile() {
    // Signed in, the profile address carries the account's id; otherwise profileURL gets none.
    std::optional<std::string_view> id;
    if (account_) id = account_->id;
    browser_->open(endpoint_.profileURL(id));
}

}  // namespace aidra
