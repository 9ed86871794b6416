// Browser sign-in with its poll, and the password and one-time-code sign-in.
#include "console/model/ConsoleModel.hpp"

#include "console/model/ConsoleModelParts.hpp"
#include "core/l10n/AidraLocalization.hpp"
#include "core/text/UnicodeText.hpp"

namespace aidra {

namespace {

// A session kept for the next start lives as long as the service said, or twelve hours.
// (The service client clamps lifetimes, so the sum cannot overflow.)
Date storedExpiry(Date now, std::chrono::seconds lifetime) {
    // A zero or negative lifetime falls back to defaultSessionLifetime. For example, a lifetime of
    // 3600 s gives now plus one hour.
    if (lifetime <= std::chrono::seconds::zero()) return now + ConsoleModel::defaultSessionLifetime;
    return now + lifetime;
}

}  // namespace

void ConsoleModel::cancelBrowserTask() {
    if (browserLoginTask_) browserLoginTask_->cancel();
    browserLoginTask_.reset();
}

// Browser sign-in.

void ConsoleModel::startBrowserLogin() {
    // The default opener goes through browser_; the overload below takes an opener.
    startBrowserLogin([browser = browser_](const std::string& address) { return browser->open(address); });
}

void ConsoleModel::startBrowserLogin(const std::function<bool(const std::string&)>& opener) {
    // Only starts from loggedOut. The epoch bump and the fresh client make any earlier flow's
    // answers stale.
    if (!auth_.is(AuthState::Case::loggedOut)) return;
    Batch batch(*this);
    const std::int64_t epoch = ++accountEpoch_;
    assign(loginError_, {});
    assign(loginNotice_, {});
    assign(browserCode_, {});
    assign(auth_, AuthState::authenticating());
    api_ = freshClient();
    auto client = api_;
    callService([client] { return client->startDesktopLogin(); },
                [this, epoch, client, opener](ServiceResult<DesktopLogin> result) {
                    Batch batch(*this);
                    // Dropped when the sign-in was cancelled or replaced while the request was
                    // running.
                    if (accountEpoch_ != epoch) return;
                    auto fail = [this](std::string message) {
                        assign(auth_, AuthState::loggedOut());
                        assign(loginError_, std::optional(std::move(message)));
                    };
                    if (!result.ok()) {
                        fail(consoleModel::messageOr(result.failure(), tr("Impossible de démarrer la connexion.")));
                        return;
                    }
                    const DesktopLogin& login = result.value();
                    const auto address = browserLoginAddress(endpoint_, login.requestID);
                    // Fails when no address can be built from the endpoint and request id, or when
                    // the opener reports false.
                    if (!address || !opener(*address)) {
                        fail(tr("Impossible d’ouvrir le navigateur. Vérifiez le navigateur par défaut puis réessayez."));
                        return;
                    }
                    assign(browserCode_, std::optional(login.userCode));
                    assign(auth_, AuthState::awaitingBrowser());
                    // A poll left running would sign in on its own: the new one replaces it.
                    cancelBrowserTask();
                    auto poll = std::make_shared<BrowserPoll>();
                    poll->task = std::make_shared<Task>();
                    poll->client = client;
                    poll->login = login;
                    poll->epoch = epoch;
                    // Holding the task here lets cancelBrowserTask, sign-out and a new sign-in
                    // stop this poll.
                    browserLoginTask_ = poll->task;
                    this->poll(poll);
                });
}

bool ConsoleModel::pollStillApplies(const BrowserPoll& p) const {
    // A poll still applies only if its task is not cancelled, the state is still awaitingBrowser
    // and no other flow has bumped the epoch.
    return !p.task->cancelled && auth_.is(AuthState::Case::awaitingBrowser) && accountEpoch_ == p.epoch;
}

void ConsoleModel::poll(const std::shared_ptr<BrowserPoll>& p) {
    if (p->task->cancelled) return;
    // The poll itself is never aborted: a confirmation must reach us to be revoked.
    callService([client = p->client, login = p->login] { return client->pollDesktopLogin(login); },
                [this, p](ServiceResult<std::optional<std::chrono::seconds>> result) {
                    if (!result.ok()) {
                        pollFailed(p, result.failure());
                        return;
                    }
                    // A lifetime in the answer means the browser confirmed; an empty answer means
                    // still pending.
                    if (const auto& lifetime = result.value()) {
                        pollConfirmed(p, *lifetime);
                        return;
                    }
                    sleep(p->task, browserPollInterval, [this, p] {
                        Batch batch(*this);
                        // count starts at 0 and counts completed polls. With browserPollLimit 3,
                        // the wakes after polls 1 and 2 poll again, and the wake after poll 3
                        // gives up, so exactly browserPollLimit polls are made.
                        if (p->count + 1 == browserPollLimit) {
                            if (accountEpoch_ == p->epoch) {
                                assign(browserCode_, {});
                                assign(auth_, AuthState::loggedOut());
                                assign(loginError_, std::optional(tr(
                                    "La demande a expiré après cinq minutes. Recommencez la connexion.")));
                                // Cleared only if no newer poll has replaced this one.
                                if (browserLoginTask_ == p->task) browserLoginTask_.reset();
                            }
                            return;
                        }
                        ++p->count;
                        poll(p);
                    });
                });
}

void ConsoleModel::pollConfirmed(const std::shared_ptr<BrowserPoll>& p, std::chrono::seconds lifetime) {
    // A confirmation that no longer applies is revoked so its session does not stay open on the
    // service.
    if (!pollStillApplies(*p)) {
        revoke(p->client);
        return;
    }
    callService([client = p->client] { return client->me(); }, [this, p, lifetime](ServiceResult<OperatorAccount> result) {
        if (!result.ok()) {
            pollFailed(p, result.failure());
            return;
        }
        // Checked again because the account read gives the technician time to cancel or start
        // another flow.
        if (!pollStillApplies(*p)) {
            revoke(p->client);
            return;
        }
        Batch batch(*this);
        const OperatorAccount& account = result.value();
        assign(lastEmail_, account.email);
        defaults_->setString(lastEmailKey, account.email);
        const auto token = p->client->sessionToken();
        // The token is saved only when rememberMe_ is set and the client holds one; a failed save
        // is ignored.
        if (rememberMe_ && token) {
            try {
                tokens_.save(StoredSession{*token, storedExpiry(now(), lifetime), account.email}, endpoint_);
            } catch (...) {
                // Not kept: the next start asks to sign in again.
            }
        } else {
            // An older stored session would sign the next start into it against this choice.
            tokens_.clear(endpoint_);
        }
        assign(browserCode_, {});
        assign(account_, std::optional(account));
        assign(auth_, AuthState::authenticated());
        browserLoginTask_.reset();
        // Starts the refresh loop only after the state is authenticated, so its first list request
        // is made.
        startAutoRefresh();
    });
}

void ConsoleModel::pollFailed(const std::shared_ptr<BrowserPoll>& p, const ServiceFailure& error) {
    // Evaluated before any logout, so a flow that starts during the revocation cannot make this
    // failure apply.
    const bool applies = !p->task->cancelled && accountEpoch_ == p->epoch;
    auto apply = [this, p, error] {
        // Checked again after a revocation: another flow may have started meanwhile.
        if (p->task->cancelled || accountEpoch_ != p->epoch) return;
        Batch batch(*this);
        assign(browserCode_, {});
        assign(auth_, AuthState::loggedOut());
        assign(loginError_, std::optional(consoleModel::messageOr(error, tr("La connexion a échoué. Réessayez."))));
        if (browserLoginTask_ == p->task) browserLoginTask_.reset();
    };
    // With no token there is nothing to revoke and the failure is reported at once.
    if (!p->client->sessionToken()) {
        if (applies) apply();
        return;
    }
    // The revocation's own result is ignored; the original failure is what is shown.
    callService([client = p->client] { return client->logout(); }, [apply, applies](ServiceResult<bool>) {
        if (applies) apply();
    });
}

void ConsoleModel::cancelBrowserLogin() {
    Batch batch(*this);
    // The bump makes the pending start answer and any poll answer stale; the fresh client leaves
    // the abandoned client's token unused.
    ++accountEpoch_;
    cancelBrowserTask();
    assign(browserCode_, {});
    assign(auth_, AuthState::loggedOut());
    api_ = freshClient();
}

// Password and one-time code.

void ConsoleModel::signIn(std::string_view email, const std::string& password) {
    Batch batch(*this);
    const std::string address = unicodeText::trimmed(email);
    // Rejected locally, without bumping the epoch, so any flow already running continues.
    if (address.empty() || password.empty()) {
        assign(loginError_, std::optional(tr("Indiquez votre adresse e-mail et votre mot de passe.")));
        return;
    }
    const std::int64_t epoch = ++accountEpoch_;
    assign(loginError_, {});
    assign(loginNotice_, {});
    assign(auth_, AuthState::authenticating());
    // A browser poll or a refresh of the previous identity must not outlive it.
    cancelBrowserTask();
    assign(refreshing_, false);
    api_ = freshClient();
    auto client = api_;
    // On failure the state returns to loggedOut. The email is remembered only once the service
    // answers successfully for the current epoch.
    sendLogin([client, address, password] { return client->login(address, password); }, client, epoch,
              AuthState::loggedOut(), [this, address] {
                  assign(lastEmail_, address);
                  defaults_->setString(lastEmailKey, address);
              });
}

void ConsoleModel::submitTOTP(const std::string& code) {
    if (!auth_.is(AuthState::Case::totp)) return;
    Batch batch(*this);
    // Read before auth_ changes to authenticating, which no longer carries the challenge.
    const std::string challenge = auth_.challenge();
    const std::int64_t epoch = ++accountEpoch_;
    assign(loginError_, {});
    assign(auth_, AuthState::authenticating());
    // Uses the client of the password step rather than a fresh one; the challenge was issued to
    // it.
    auto client = api_;
    sendLogin([client, challenge, code] { return client->verifyTOTP(challenge, code); }, client, epoch,
              AuthState::totp(challenge), {});
}

void ConsoleModel::sendLogin(std::function<LoginOutcome()> request, const std::shared_ptr<APIClient>& client,
                             std::int64_t epoch, AuthState afterFailure, std::function<void()> onAnswer) {
    callService(std::move(request), [this, client, epoch, afterFailure, onAnswer](ServiceResult<LoginOutcome> result) {
        Batch batch(*this);
        if (accountEpoch_ != epoch) {
            // Dropped: a session it opened must not stay open on the service.
            if (result.ok()) revoke(client);
            return;
        }
        if (!result.ok()) {
            assign(auth_, afterFailure);
            assign(loginError_, std::optional(consoleModel::messageOr(result.failure(), APIError::invalidCredentialsMessage())));
            return;
        }
        // onAnswer runs only for a successful answer of the current flow, before the outcome is
        // handled.
        if (onAnswer) onAnswer();
        handleLoginOutcome(result.value(), epoch);
    });
}

void ConsoleModel::cancelTOTP() {
    Batch batch(*this);
    ++accountEpoch_;
    assign(auth_, AuthState::loggedOut());
    assign(loginError_, {});
    cancelBrowserTask();
    assign(refreshing_, false);
}

// Outcomes other than a TOTP challenge are LoginAuthenticated; std::get throws for any other
// alternative.
void ConsoleModel::handleLoginOutcome(const LoginOutcome& outcome, std::int64_t epoch) {
    if (accountEpoch_ != epoch) return;
    Batch batch(*this);
    if (const auto* totp = std::get_if<LoginTOTPRequired>(&outcome)) {
        assign(auth_, AuthState::totp(totp->challenge));
        return;
    }
    const auto& accepted = std::get<LoginAuthenticated>(outcome);
    // Each place that replaces api_ also bumps accountEpoch_, so a matching epoch means api_ is
    // the client of this flow.
    const auto token = api_->sessionToken();
    if (rememberMe_ && token) {
        try {
            // lastEmail_ is the address the password step stored; a TOTP outcome reuses it.
            tokens_.save(StoredSession{*token, storedExpiry(now(), accepted.expiresIn), lastEmail_}, endpoint_);
        } catch (...) {
            // Not kept: the next start asks to sign in again.
        }
    } else {
        tokens_.clear(endpoint_);
    }
    assign(account_, accepted.account);
    // The state becomes authenticated only after this read answers, whether it succeeds or not.
    callService([client = api_] { return client->me(); }, [this, epoch](ServiceResult<OperatorAccount> result) {
        if (accountEpoch_ != epoch) return;
        Batch batch(*this);
        // A failed read keeps the account the answer carried.
        if (result.ok()) assign(account_, std::optional(result.value()));
        assign(auth_, AuthState::authenticated());
        startAutoRefresh();
    });
}

}  // namespace aidra
