/*
 * Decides when the updater starts, when a ready update may install and how quitting proceeds,
 * using timers on the main executor. Timer callbacks and the model's update-check closure each
 * hold life_ weakly, so once the destructor resets it any late callback does nothing. attach and
 * applicationDidFinishLaunching may come in either order: each calls wireUpdateCheck, which acts
 * only once a model is attached.
 */
#include "ui/app/ConsoleAppDelegate.hpp"

#include <stdexcept>

#include "console/model/ConsoleModel.hpp"
#include "ui/update/ConsoleUpdateConfiguration.hpp"

namespace aidra::ui {

ConsoleAppDelegate::ConsoleAppDelegate(Environment environment) : env_(std::move(environment)) {
    if (!env_.main || !env_.terminate) throw std::invalid_argument("ConsoleAppDelegate needs an executor and a terminate");
}

ConsoleAppDelegate::~ConsoleAppDelegate() {
    // Dropping life_ first makes any callback that still fires see an expired life and return.
    life_.reset();
    if (deferredTimer_) deferredTimer_->cancel();
    if (terminationTimer_) terminationTimer_->cancel();
}

void ConsoleAppDelegate::applicationDidFinishLaunching() {
    // A second call does nothing once an updater exists; invalid settings, no factory or a null
    // updater leave the delegate without one.
    if (updaterController_) return;
    if (!ConsoleUpdateConfiguration::isValid(env_.settings.feedAddress, env_.settings.publicKey)) return;
    if (!env_.makeUpdater) return;
    updaterController_ = env_.makeUpdater(env_.settings, *this);
    if (!updaterController_) return;
    updaterController_->start();
    wireUpdateCheck();
}

void ConsoleAppDelegate::attach(const std::shared_ptr<ConsoleModel>& model) {
    model_ = model;
    wireUpdateCheck();
}

void ConsoleAppDelegate::wireUpdateCheck() {
    const auto model = model_.lock();
    if (!model) return;
    // Without an updater the model gets an empty check, which the menu commands read as disabled.
    if (!updaterController_) {
        model->setCheckForUpdates(nullptr);
        return;
    }
    model->setCheckForUpdates([this, life = std::weak_ptr<Life>(life_)] {
        if (life.lock() && updaterController_) updaterController_->checkForUpdates();
    });
}

bool ConsoleAppDelegate::sessionsRunning() const {
    const auto model = model_.lock();
    if (!model) return false;
    for (const auto& [id, session] : model->sessions())
        if (!session->isEnded()) return true;
    return false;
}

bool ConsoleAppDelegate::shouldPostponeRelaunch(std::function<void()> install) {
    if (!sessionsRunning()) return false;
    deferredUpdate_ = std::move(install);  // an earlier kept install is dropped unrun
    schedulePoll();
    return true;
}

void ConsoleAppDelegate::schedulePoll() {
    // Only one poll is ever pending: a new schedule cancels the previous timer.
    if (deferredTimer_) deferredTimer_->cancel();
    deferredTimer_ = env_.main->postAfter(installPollInterval, [this, life = std::weak_ptr<Life>(life_)] {
        if (life.lock()) installWhenIdle();
    });
}

void ConsoleAppDelegate::installWhenIdle() {
    if (sessionsRunning()) {
        schedulePoll();
        return;
    }
    deferredTimer_.reset();
    // The explicit reset matters: a moved-from std::function is left valid but unspecified, and
    // relaunchPostponed() reads deferredUpdate_.
    auto install = std::move(deferredUpdate_);
    deferredUpdate_ = nullptr;
    if (install) install();
}

ConsoleAppDelegate::TerminateReply ConsoleAppDelegate::applicationShouldTerminate() {
    const auto model = model_.lock();
    // Counts every registered session, ended or not, unlike sessionsRunning; with any registered,
    // all are told to close and terminate runs 300 ms later.
    if (!model || model->sessions().empty()) return TerminateReply::terminateNow;
    model->closeAllSessions();
    terminationTimer_ = env_.main->postAfter(terminationDelay, [this, life = std::weak_ptr<Life>(life_)] {
        if (life.lock()) env_.terminate();
    });
    return TerminateReply::terminateLater;
}

void ConsoleAppDelegate::requestTermination() {
    if (terminationPending_) return;
    // Set before asking, so a request made while this one runs, or while the delayed termination
    // waits, returns at once.
    terminationPending_ = true;
    if (applicationShouldTerminate() == TerminateReply::terminateNow) env_.terminate();
}

void ConsoleAppDelegate::applicationWillTerminate() {
    if (deferredTimer_) deferredTimer_->cancel();
    deferredTimer_.reset();
}

}  // namespace aidra::ui
