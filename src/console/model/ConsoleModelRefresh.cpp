// The auto-refresh loop, the host list, sign-out and expiry.
#include "console/model/ConsoleModel.hpp"

#include "console/model/ConsoleModelParts.hpp"
#include "console/model/HostOrder.hpp"
#include "core/l10n/AidraLocalization.hpp"

namespace aidra {

// Sets the task's cancelled flag and stops its pending sleep. Every callback of the loop holds the
// same Task and checks that flag, so dropping the model's reference afterwards is enough.
void ConsoleModel::cancelRefreshTask() {
    if (refreshTask_) refreshTask_->cancel();
    refreshTask_.reset();
}

void ConsoleModel::startAutoRefresh() {
    // Cancelled first, so two loops never run at once: the old loop's callbacks still see their
    // own Task, now cancelled.
    cancelRefreshTask();
    refreshTask_ = std::make_shared<Task>();
    refreshCycle(refreshTask_);
}

void ConsoleModel::stopAutoRefresh() { cancelRefreshTask(); }

// One cycle: refresh the host list, then read the service status if signed in, then sleep
// refreshInterval and start again. Only cancellation of the task ends the loop.
void ConsoleModel::refreshCycle(const TaskRef& task) {
    if (task->cancelled) return;
    refreshHosts([this, task, life = std::weak_ptr<Life>(life_)] {
        // The model may be gone, or the loop cancelled, by the time the list refresh answers.
        if (!life.lock() || task->cancelled) return;
        auto sleepThenNext = [this, task] { sleep(task, refreshInterval, [this, task] { refreshCycle(task); }); };
        // When signed out the loop keeps sleeping and retrying; refreshHosts then calls back at
        // once without a request.
        if (!auth_.is(AuthState::Case::authenticated)) {
            sleepThenNext();
            return;
        }
        // Sign-out, expiry and each new sign-in increment accountEpoch_, so a status read started
        // for an earlier identity is ignored.
        const std::int64_t epoch = accountEpoch_;
        callService([read = readServiceStatus_, base = endpoint_.baseURL()] { return read(base); },
                    [this, task, epoch, sleepThenNext](ServiceResult<std::optional<ServiceStatus>> result) {
                        Batch batch(*this);
                        // A failed read, or an answer with no status, leaves the previous notice
                        // as it is.
                        if (accountEpoch_ == epoch && auth_.is(AuthState::Case::authenticated) && result.ok() &&
                            result.value()) {
                            assign(serviceNotice_, result.value()->maintenanceNotice());
                        }
                        // The next sleep is scheduled whether or not the notice was applied.
                        if (!task->cancelled) sleepThenNext();
                    });
    });
}

// Calls done at once when signed out or when a list request is already running (refreshing_
// prevents overlapping requests); otherwise calls it after the answer is handled, if the model
// still exists.
void ConsoleModel::refreshHosts(std::function<void()> done) {
    if (!auth_.is(AuthState::Case::authenticated) || refreshing_) {
        if (done) done();
        return;
    }
    Batch batch(*this);
    assign(refreshing_, true);
    const std::int64_t epoch = accountEpoch_;
    callService([client = api_] { return client->listHosts(); },
                [this, epoch, done = std::move(done)](ServiceResult<std::vector<HostSummary>> result) {
                    {
                        Batch batch(*this);
                        // holds: no other flow began since the request. signedIn additionally
                        // requires the current state to be authenticated.
                        const bool holds = accountEpoch_ == epoch;
                        const bool signedIn = holds && auth_.is(AuthState::Case::authenticated);
                        // A successful list for an identity that is no longer current is dropped.
                        if (result.ok()) {
                            if (signedIn) {
                                auto hosts = result.value();
                                sortHostsForDisplay(hosts);
                                assign(hosts_, std::move(hosts));
                                assign(lastRefresh_, std::optional(now()));
                                assign(listError_, {});
                                assign(pinnedHostIDs_, readPinnedHostIDs());
                            }
                        } else if (result.failure().is(APIError::Kind::unauthenticated)) {
                            // Only a refusal for the current identity expires the session; a late
                            // refusal must not sign out a newer sign-in.
                            if (holds) expireSession();
                        } else if (signedIn) {
                            assign(listError_, std::optional(result.failure().message()));
                        }
                        // If the epoch changed, the newer flow owns refreshing_ and this answer
                        // leaves it alone.
                        if (accountEpoch_ == epoch) assign(refreshing_, false);
                    }
                    // The inner block ends its Batch first, so the list changes are published
                    // before done runs.
                    if (done) done();
                });
}

void ConsoleModel::removeHost(const HostSummary& host, std::function<void(std::optional<APIError>)> done) {
    // The client is captured now, so the delete and the later token check both refer to the
    // identity in use when the removal began.
    auto client = api_;
    callService([client, id = host.id] { client->deleteHost(id); },
                [this, client, id = host.id, done = std::move(done)](ServiceResult<Done> result) {
                    if (result.ok()) {
                        try {
                            pins_->unpin(id);
                        } catch (...) {
                            // The host is gone; a key left behind does no harm.
                        }
                        // After a deletion, done gets no error only once the list has been
                        // refreshed.
                        refreshHosts([done] {
                            if (done) done(std::nullopt);
                        });
                        return;
                    }
                    auto error = result.failure().apiError();
                    // Non-API failures become an unexpected APIError with status 0 and the
                    // failure's text, so done always receives an APIError on failure.
                    if (!error) error = APIError(APIError::Kind::unexpected, 0, std::nullopt, result.failure().message());
                    // Only the current client's token: a late refusal of an earlier sign-in's
                    // token must not sign the technician out of a newer one.
                    if (error->kind() == APIError::Kind::unauthenticated && client == api_) expireSession();
                    if (done) done(std::move(error));
                });
}

void ConsoleModel::signOut() {
    Batch batch(*this);
    // Bumped first, so answers still in flight for the old identity are dropped by their epoch
    // checks.
    const std::int64_t epoch = ++accountEpoch_;
    closeAllSessions();
    assign(sessions_, {});
    assign(loginError_, {});
    assign(loginNotice_, {});
    cancelBrowserTask();
    cancelRefreshTask();
    // The old client is kept only to revoke its token after api_ is replaced.
    auto revoked = api_;
    tokens_.clear(endpoint_);
    assign(account_, {});
    assign(serviceNotice_, {});
    assign(refreshing_, false);
    assign(hosts_, {});
    assign(lastRefresh_, {});
    assign(listError_, {});
    assign(browserCode_, {});
    assign(auth_, AuthState::loggedOut());
    api_ = freshClient();
    // Revocation counts as confirmed only when the call succeeds and returns true. Otherwise the
    // error is shown, unless another flow has started since.
    callService([revoked] { return revoked->logout(); }, [this, epoch](ServiceResult<bool> result) {
        if (result.ok() && result.value()) return;
        if (accountEpoch_ != epoch) return;
        Batch batch(*this);
        assign(loginError_, std::optional(tr("État local fermé. La révocation sur le serveur n’a pas pu être confirmée ; "
                                             "reconnectez-vous pour vérifier vos connexions actives.")));
    });
}

// Like signOut, but it sends no revocation, because the service already refused the token. It also
// keeps loginError_, browserCode_, lastRefresh_ and listError_, and shows the expiry notice.
void ConsoleModel::expireSession() {
    Batch batch(*this);
    ++accountEpoch_;
    closeAllSessions();
    assign(sessions_, {});
    cancelRefreshTask();
    tokens_.clear(endpoint_);
    assign(account_, {});
    assign(serviceNotice_, {});
    assign(refreshing_, false);
    assign(hosts_, {});
    assign(auth_, AuthState::loggedOut());
    assign(loginNotice_, std::optional(tr("Votre session a expiré. Reconnectez-vous.")));
}

}  // namespace aidra
