/*
 * Drives one enrolment from idle through opening, waitingForClient, joining and comparing (with
 * awaitingKey when the technician answers before the key arrives) to finished, or to failed when
 * opening fails. Every service answer and session observer call is reposted onto
 * services_.executor. It is then checked against a weak pointer and a serial (openSerial_ for
 * openings, sessionSerial_ for sessions), so answers meant for a cancelled, reset or replaced
 * attempt are dropped. The key is pinned only once both the technician's confirmation and the
 * host's announcement exist, in either order. Published fields change through setters that call
 * the observer only on a real change.
 */
#include "console/enrolment/EnrolmentController.hpp"

#include "core/identity/EnrolmentFailure.hpp"
#include "core/identity/EnrolmentInvitation.hpp"
#include "core/l10n/AidraLocalization.hpp"

namespace aidra {

using Case = EnrolmentStep::Case;

// Built with new because the constructor is private; shared ownership is required, since open and
// join take weak_from_this for their callbacks.
std::shared_ptr<EnrolmentController> EnrolmentController::make(Services services, std::optional<std::string> workspaceID,
                                                               std::optional<std::string> workspaceName,
                                                               std::function<std::set<std::string>()> existingHostIDs,
                                                               std::function<void()> onPinned) {
    return std::shared_ptr<EnrolmentController>(new EnrolmentController(std::move(services), std::move(workspaceID),
                                                                        std::move(workspaceName),
                                                                        std::move(existingHostIDs), std::move(onPinned)));
}

EnrolmentController::EnrolmentController(Services services, std::optional<std::string> workspaceID,
                                         std::optional<std::string> workspaceName,
                                         std::function<std::set<std::string>()> existingHostIDs,
                                         std::function<void()> onPinned)
    : services_(std::move(services)),
      workspaceID_(std::move(workspaceID)),
      workspaceName_(std::move(workspaceName)),
      existingHostIDs_(std::move(existingHostIDs)),
      onPinned_(std::move(onPinned)) {}

std::string EnrolmentController::joinNotice() {
    return tr("Le poste du client n’a pas encore présenté ce code. Vérifiez qu’il l’a saisi dans Ostrel Aidra, sur "
              "l’écran « Rattacher ce Mac », puis réessayez.");
}

// The link is built from the service's base URL; whether there is one is decided by
// EnrolmentInvitation::link.
std::optional<std::string> EnrolmentController::enrolmentLink(std::string_view code) const {
    return EnrolmentInvitation::link(services_.endpoint.baseURL(), code);
}

void EnrolmentController::open() {
    // A second open while opening, waiting or in a session is ignored; failed is allowed so the
    // technician can retry.
    if (step_.kind() != Case::idle && step_.kind() != Case::failed) return;
    setStep(Step::opening());
    // cancel and reset also increment this serial. Example: open takes serial 1 and cancel makes
    // it 2, so the late answer carrying 1 fails the check below and its enrolment is deleted.
    const std::uint64_t serial = ++openSerial_;
    services_.api->createEnrolment(
        workspaceID_, [weak = weak_from_this(), serial, executor = services_.executor,
                       api = services_.api](ServiceResult<EnrolmentTicket> result) {
            // The service may answer on any thread; nothing touches the controller until the
            // answer is back on the executor.
            executor->post([weak, serial, api, result = std::move(result)] {
                const auto self = weak.lock();
                // The answer is applied only if the controller still exists, no cancel, reset or
                // newer open happened, and the step is still opening.
                if (self && self->openSerial_ == serial && self->step_.kind() == Case::opening) {
                    self->opened(result);
                    return;
                }
                // Cancelled, reset or released meanwhile: nobody will show this code, so
                // the enrolment is withdrawn rather than left open on the service.
                if (result.ok() && result.value().id) api->deleteEnrolment(*result.value().id, [](ServiceResult<Done>) {});
            });
        });
}

// A failure leaves the step in failed with the service's message, from which open may be called
// again.
void EnrolmentController::opened(const ServiceResult<EnrolmentTicket>& result) {
    if (!result.ok()) {
        setStep(Step::failed(result.failure().message()));
        return;
    }
    // Kept apart from the step because awaitingKey and finished carry no ticket, yet handlePhase
    // and cancel still need its code and id.
    ticket_ = result.value();
    setStep(Step::waitingForClient(*ticket_));
}

void EnrolmentController::join() {
    if (step_.kind() != Case::waitingForClient) return;
    // Copied before setStep replaces step_, which holds the ticket.
    const EnrolmentTicket ticket = *step_.ticket();
    // A join may follow an earlier one that fell back to waitingForClient on a notFound grant
    // error; everything that attempt left behind is cleared so the new session starts clean.
    setJoinError(std::nullopt);
    setFingerprint({});
    lastGrantError_.reset();
    announcement_.reset();
    announcementRefusal_.reset();
    operatorConfirmed_ = false;
    sessionEnding_.reset();
    setKeyAnnounced(false);
    // Snapshot taken at join time and used when pinning; with no function the set is empty and no
    // announced id is rejected as already listed.
    knownHostIDs_ = existingHostIDs_ ? existingHostIDs_() : std::set<std::string>{};
    setStep(Step::joining(ticket));

    // A fresh serial makes isCurrentSession false for every observer and grant answer of earlier
    // sessions.
    const std::uint64_t serial = ++sessionSerial_;
    const auto weak = weak_from_this();
    // A session that is no longer this controller's (stopped, cancelled, replaced) may
    // still deliver what it had queued: its observers then speak for nobody.
    CeremonyObservers observers{
        [weak, serial](const SessionPhase& phase) {
            if (const auto self = weak.lock(); self && self->isCurrentSession(serial)) self->handlePhase(phase);
        },
        [weak, serial](const std::vector<std::string>& words) {
            if (const auto self = weak.lock(); self && self->isCurrentSession(serial)) self->handleFingerprint(words);
        },
        [weak, serial](const HostAnnouncement& announcement) {
            if (const auto self = weak.lock(); self && self->isCurrentSession(serial)) self->handleAnnouncement(announcement);
        },
    };
    // The session's grant function is bound to this serial and the ticket's code; its observers
    // run on the same main executor.
    session_ = services_.sessions->make(services_.endpoint, claimTicket(serial, ticket.code), std::move(observers),
                                        services_.executor);
    // session_ is assigned before start, so observer calls queued from start already pass
    // isCurrentSession.
    session_->start();
}

// The returned function claims the ceremony grant with the enrolment code and the public key the
// session supplies, then hands the result back to the session on the executor.
GrantFunction EnrolmentController::claimTicket(std::uint64_t serial, std::string code) {
    return [weak = weak_from_this(), serial, code = std::move(code), api = services_.api,
            executor = services_.executor](std::string publicKey, GrantAnswer answer) {
        api->claimSession(code, std::move(publicKey),
                          [weak, serial, executor, answer = std::move(answer)](ServiceResult<SessionGrant> result) {
                              executor->post([weak, serial, answer, result = std::move(result)] {
                                  // Recorded before the session learns of the failure, so that the
                                  // phase observer reporting its end finds it.
                                  if (const auto self = weak.lock();
                                      self && !result.ok() && self->isCurrentSession(serial))
                                      self->lastGrantError_ = result.failure();
                                  // The session always gets its answer, even when the controller
                                  // is gone or the session is no longer current.
                                  answer(result);
                              });
                          });
    };
}

void EnrolmentController::handlePhase(const SessionPhase& phase) {
    // Without a ticket the enrolment was cancelled or reset, and late phases change nothing.
    if (!ticket_) return;
    switch (phase.kind()) {
        case SessionPhase::Case::idle:
        case SessionPhase::Case::requesting:
        case SessionPhase::Case::connecting:
        case SessionPhase::Case::live: return;
        case SessionPhase::Case::awaitingConsent:
            // The relay paired both ends: joining becomes comparing. The same phase seen in any
            // other step is ignored.
            if (step_.kind() == Case::joining) setStep(Step::comparing(*ticket_));
            return;
        case SessionPhase::Case::ended: break;
    }
    // Only the ended phase reaches here; its ending is kept so that a later confirmWordsMatch can
    // tell the session is gone.
    releaseSession();
    sessionEnding_ = *phase.ending();
    switch (step_.kind()) {
        case Case::awaitingKey:
            // The technician had already confirmed; with no key received, the enrolment ends as
            // closed without key.
            if (!announcement_) setStep(Step::finished(Outcome::closedWithoutKey()));
            break;
        case Case::comparing:
            // With a key or a refusal already received, the technician still answers.
            if (!announcement_ && !announcementRefusal_) setStep(Step::finished(Outcome::sessionEnded(*sessionEnding_)));
            break;
        case Case::joining:
            // A notFound grant error means the service did not know the code yet: the step goes
            // back to waitingForClient with the notice, and join can be tried again. Any other
            // ending finishes the enrolment.
            if (lastGrantError_ && lastGrantError_->is(APIError::Kind::notFound)) {
                // The client has not typed the code yet (or typed another): join again later.
                setJoinError(joinNotice());
                setStep(Step::waitingForClient(*ticket_));
            } else {
                setStep(Step::finished(Outcome::sessionEnded(*sessionEnding_)));
            }
            break;
        // In any other step, including finished, the ending is only recorded.
        default: break;
    }
}

void EnrolmentController::handleFingerprint(const std::vector<std::string>& words) { setFingerprint(words); }

void EnrolmentController::handleAnnouncement(const HostAnnouncement& announcement) {
    // A refusal ends the enrolment only once the technician has confirmed; before that,
    // confirmWordsMatch reports it when the answer comes.
    if (announcement.kind() == HostAnnouncement::Case::refused) {
        announcementRefusal_ = announcement.reason();
        if (operatorConfirmed_) setStep(Step::finished(Outcome::announcementRefused(announcement.reason())));
        return;
    }
    // The key is kept and flagged as announced; it is pinned now if the words were already
    // confirmed, otherwise on confirmation.
    announcement_ = Announcement{announcement.hostID(), announcement.identity()};
    setKeyAnnounced(true);
    if (operatorConfirmed_) pinAnnouncedKey();
}

// Confirmation completes whatever has already arrived: a key is pinned, a refusal or an ended
// session finishes. With none of these the step becomes awaitingKey, and handleAnnouncement or
// handlePhase finishes it.
void EnrolmentController::confirmWordsMatch() {
    if (step_.kind() != Case::comparing) return;
    operatorConfirmed_ = true;
    if (announcement_) {
        pinAnnouncedKey();
    } else if (announcementRefusal_) {
        setStep(Step::finished(Outcome::announcementRefused(*announcementRefusal_)));
    } else if (sessionEnding_) {
        setStep(Step::finished(Outcome::closedWithoutKey()));
    } else {
        setStep(Step::awaitingKey());
    }
}

void EnrolmentController::pinAnnouncedKey() {
    if (!operatorConfirmed_ || !announcement_) return;
    // Stopping first clears session_, so nothing the session still delivers can change the step
    // after the pin.
    stopSession();
    const Announcement announced = *announcement_;
    // An enrolment always creates a new host: a listed id is an impostor or a replay.
    if (knownHostIDs_.count(announced.hostID)) {
        setStep(Step::finished(Outcome::alreadyEnrolledHost()));
        return;
    }
    std::optional<PinStore::Outcome> pinned;
    // Any exception from the pin store becomes a keychainFailed warning carrying its description.
    try {
        pinned = services_.pins->pin(announced.identity, announced.hostID);
    } catch (...) {
        setStep(Step::finished(Outcome::keychainFailed(EnrolmentFailure::describe(std::current_exception()))));
        return;
    }
    // pinned always holds a value here, since the catch returns. A conflict keeps the existing
    // key; any other outcome counts as pinned.
    if (pinned->kind() == PinStore::Outcome::Case::conflict) {
        setStep(Step::finished(Outcome::otherKeyPinned()));
        return;
    }
    // onPinned runs before the step changes, so it has already run when the observer sees the
    // finished step.
    if (onPinned_) onPinned_();
    setStep(Step::finished(Outcome::pinned(announced.hostID)));
}

void EnrolmentController::reportWordsDiffer() {
    if (step_.kind() != Case::comparing) return;
    stopSession();
    announcement_.reset();
    // Withdrawn without waiting for the answer; with no ticket id there is nothing to delete on
    // the service.
    if (ticket_ && ticket_->id) withdraw(*ticket_->id, {});
    setStep(Step::finished(Outcome::wordsDiffer()));
}

void EnrolmentController::cancel(std::function<void()> done) {
    stopSession();
    ++openSerial_;  // an enrolment still being opened is withdrawn when it arrives
    // isFinished is checked first because only a finished step has an outcome. A successful
    // enrolment is kept; any other open one is withdrawn.
    const bool succeeded = isFinished() && step_.outcome()->severity == Outcome::Severity::success;
    const std::optional<std::string> id = ticket_ && !succeeded ? ticket_->id : std::nullopt;
    ticket_.reset();
    announcement_.reset();
    // done runs after the deletion answers, or is posted at once, so it is always called later on
    // the executor and never inside cancel.
    if (id) {
        withdraw(*id, std::move(done));
    } else if (done) {
        services_.executor->post(std::move(done));
    }
}

void EnrolmentController::reset() {
    // Unlike cancel, the ticket is dropped without a deleteEnrolment request, and every published
    // field is cleared.
    stopSession();
    ++openSerial_;
    ticket_.reset();
    announcement_.reset();
    announcementRefusal_.reset();
    operatorConfirmed_ = false;
    sessionEnding_.reset();
    setKeyAnnounced(false);
    setFingerprint({});
    setJoinError(std::nullopt);
    setStep(Step::idle());
}

void EnrolmentController::stopSession() {
    // stop reports an operator ending only through the observers, which no longer pass
    // isCurrentSession once the session is released below.
    if (session_) session_->stop();
    releaseSession();
}

void EnrolmentController::releaseSession() {
    if (!session_) return;
    // Dropped on a later turn: this may run inside one of the session's own callbacks.
    services_.executor->post([session = std::move(session_)] {});
    // From here session_ is empty, so isCurrentSession is false for any observer call still
    // queued.
    session_.reset();
}

void EnrolmentController::withdraw(const std::string& enrolmentID, std::function<void()> done) {
    // Its outcome, failure included, changes nothing.
    services_.api->deleteEnrolment(enrolmentID, [executor = services_.executor, done = std::move(done)](ServiceResult<Done>) {
        // done is copied into the posted task and runs on the executor whatever the deletion's
        // result.
        if (done) executor->post(done);
    });
}

void EnrolmentController::setStep(Step step) {
    // EnrolmentStep equality compares case, ticket, outcome and failure message, so setting the
    // same step again does not call the observer.
    if (step_ == step) return;
    step_ = std::move(step);
    changed();
}

void EnrolmentController::setFingerprint(std::vector<std::string> words) {
    if (fingerprint_ == words) return;
    fingerprint_ = std::move(words);
    changed();
}

void EnrolmentController::setJoinError(std::optional<std::string> notice) {
    if (joinError_ == notice) return;
    joinError_ = std::move(notice);
    changed();
}

void EnrolmentController::setKeyAnnounced(bool announced) {
    if (keyAnnounced_ == announced) return;
    keyAnnounced_ = announced;
    changed();
}

void EnrolmentController::changed() {
    // Changes made before setObserver are not reported.
    if (observer_) observer_();
}

}  // namespace aidra
