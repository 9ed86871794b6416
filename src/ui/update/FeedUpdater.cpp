/*
 * Drives one update cycle through Phase. A check fetches and parses the feed, and an accepted
 * offer leads to a download that is verified on io, then to the install and the relaunch. Each
 * result is posted back to main, where the lambdas capture this but first lock a weak copy of
 * life_. A result that arrives after destruction is therefore dropped. phase_ decides which step
 * may run, and a failure returns it to idle.
 */
#include "ui/update/FeedUpdater.hpp"

#include <stdexcept>

#include "core/l10n/AidraLocalization.hpp"
#include "ui/update/UpdateSignature.hpp"

namespace aidra::ui {

namespace {

// Error bodies are not kept, and the response size is capped by the caller's limit.
http::HTTPRequest get(std::string url, std::chrono::milliseconds timeout, std::size_t maxBytes, const std::string& agent) {
    http::HTTPRequest request;
    request.url = std::move(url);
    request.headers = {{"User-Agent", agent}};
    request.timeout = timeout;
    request.maxResponseBytes = maxBytes;
    request.maxErrorBodyBytes = 0;
    return request;
}

}  // namespace

FeedUpdater::FeedUpdater(std::string feedAddress, Bytes publicKey, UpdaterDelegate& delegate, Environment environment)
    : feed_(std::move(feedAddress)), publicKey_(std::move(publicKey)), delegate_(delegate), env_(std::move(environment)) {
    if (!env_.main || !env_.io || !env_.transport || !env_.prompt || !env_.installer)
        throw std::invalid_argument("FeedUpdater needs its executors, transport, prompt and installer");
    auto current = UpdateVersion::parse(env_.currentVersion);
    if (!current) throw std::invalid_argument("FeedUpdater needs this build's version");
    current_ = std::move(*current);
}

FeedUpdater::~FeedUpdater() {
    // Stopping the token breaks off a transfer on io. life_ is destroyed with the members, so any
    // pending result on main returns at once.
    stop_.request_stop();
    if (nextCheck_) nextCheck_->cancel();
}

void FeedUpdater::start() {
    if (started_) return;
    started_ = true;
    scheduleCheck(firstCheckDelay);
}

void FeedUpdater::scheduleCheck(Duration delay) {
    if (nextCheck_) nextCheck_->cancel();
    // Each firing schedules the next one before checking, so the daily cycle goes on even when a
    // check is skipped because another step is under way.
    nextCheck_ = env_.main->postAfter(delay, [this, life = std::weak_ptr<Life>(life_)] {
        if (!life.lock()) return;
        scheduleCheck(checkInterval);
        check(false);
    });
}

void FeedUpdater::checkForUpdates() { check(true); }

void FeedUpdater::check(bool userInitiated) {
    // A check while any other phase runs returns silently, even one the technician asked for.
    if (phase_ != Phase::idle) return;
    phase_ = Phase::checking;
    auto request = get(feed_, feedTimeout, Appcast::maxFeedBytes, env_.userAgent);
    request.headers.emplace_back("Accept", "application/rss+xml, application/xml");
    env_.io->post([transport = env_.transport, request, main = env_.main, life = std::weak_ptr<Life>(life_), this,
                   userInitiated, stop = stop_.get_token()] {
        std::optional<http::HTTPResponse> response;
        try {
            // A transport error leaves the response empty, which checked treats like a bad feed.
            response = transport->send(request, stop);
        } catch (const http::HTTPTransportError&) {
        }
        main->post([life, this, userInitiated, response = std::move(response)]() mutable {
            if (life.lock()) checked(userInitiated, std::move(response));
        });
    });
}

void FeedUpdater::checked(bool userInitiated, std::optional<http::HTTPResponse> response) {
    std::optional<std::vector<AppcastItem>> items;
    // Only a 200 with a parseable feed counts. Automatic checks that fail or find nothing tell no
    // one.
    if (response && response->status == 200) items = Appcast::parse(response->body);
    if (!items) {
        phase_ = Phase::idle;
        if (userInitiated) env_.prompt->failed(tr("Impossible de vérifier les mises à jour. Réessayez plus tard."));
        return;
    }
    auto newest = Appcast::newest(*items, current_);
    if (!newest) {
        phase_ = Phase::idle;
        if (userInitiated) env_.prompt->upToDate(current_.text());
        return;
    }
    phase_ = Phase::offering;
    env_.prompt->offer(newest->version.text(), [this, life = std::weak_ptr<Life>(life_), item = *newest](bool accepted) {
        // The phase check drops an answer that arrives after the updater has left the offer.
        if (!life.lock() || phase_ != Phase::offering) return;
        if (!accepted) {
            phase_ = Phase::idle;
            return;
        }
        download(item);
    });
}

void FeedUpdater::download(AppcastItem item) {
    phase_ = Phase::downloading;
    // The announced length is both the response cap and, below, the exact size required.
    const auto request = get(item.programAddress, downloadTimeout, static_cast<std::size_t>(item.length), env_.userAgent);
    env_.io->post([transport = env_.transport, request, key = publicKey_, item, main = env_.main,
                   life = std::weak_ptr<Life>(life_), this, stop = stop_.get_token()] {
        std::optional<std::string> program;
        try {
            auto response = transport->send(request, stop);
            if (response.status == 200 && response.body.size() == item.length) program = std::move(response.body);
        } catch (const http::HTTPTransportError&) {
        }
        // Checked here, before the program goes anywhere.
        const bool verified = program && UpdateSignature::verify(key, item.version.text(), *program, item.signature);
        main->post([life, this, item, program = std::move(program), verified]() mutable {
            if (life.lock()) downloaded(item, std::move(program), verified);
        });
    });
}

void FeedUpdater::downloaded(const AppcastItem& item, std::optional<std::string> program, bool verified) {
    // Failures after an accepted offer are shown whatever started the check.
    if (!program) return fail(tr("Le téléchargement de la mise à jour a échoué. Réessayez plus tard."));
    if (!verified) return fail(tr("La mise à jour téléchargée n’a pas pu être vérifiée : elle n’a pas été installée."));
    program_ = std::move(program);
    phase_ = Phase::ready;
    // Called at most once: a kept continuation that the delegate drops never runs.
    auto installNow = [this, life = std::weak_ptr<Life>(life_)] {
        if (life.lock() && phase_ == Phase::ready) install();
    };
    // When the delegate returns false the install starts at once; otherwise only installNow can
    // start it.
    if (!delegate_.shouldPostponeRelaunch(installNow)) install();
}

void FeedUpdater::install() {
    phase_ = Phase::installing;
    // The program is moved into the task, and program_ is cleared after posting.
    env_.io->post([installer = env_.installer, program = std::move(*program_), main = env_.main,
                   life = std::weak_ptr<Life>(life_), this] {
        auto error = installer->install(program);
        main->post([life, this, error = std::move(error)] {
            if (!life.lock()) return;
            if (error) return fail(*error);
            // The phase stays at relaunching, so no later check runs in this process.
            phase_ = Phase::relaunching;
            env_.installer->relaunch();
        });
    });
    program_.reset();
}

void FeedUpdater::fail(const std::string& message) {
    phase_ = Phase::idle;
    program_.reset();
    env_.prompt->failed(message);
}

}  // namespace aidra::ui
