#pragma once
// The console side of enrolling one new host, as a step machine: it opens an
// enrolment on the service (a one-time six-digit code), joins the enrolment's
// ceremony session once the client has typed the code on the host, carries the
// read-aloud comparison of the four words, and pins the identity key the host
// announces only after the technician confirmed that the words match.
//
// Everything runs on the executor given in Services (the main thread): operations
// are called there, and every answer of the service and every observer call of the
// session is applied there. One controller serves one enrolment sheet, which owns it;
// the model's factory makes it.
//
//   auto enrolment = aidra::EnrolmentController::make(services, workspaceID, workspaceName,
//                                                     existingHostIDs, onPinned);
//   enrolment->setObserver([&] { sheet.render(enrolment->step()); });
//   enrolment->open();
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console/enrolment/CeremonySession.hpp"
#include "console/enrolment/EnrolmentService.hpp"
#include "console/enrolment/EnrolmentStep.hpp"
#include "console/service/ServerEndpoint.hpp"
#include "console/viewer/PinStore.hpp"
#include "core/dispatch/Executor.hpp"

namespace aidra {

class EnrolmentController : public std::enable_shared_from_this<EnrolmentController> {
public:
    using Step = EnrolmentStep;
    using Outcome = EnrolmentOutcome;

    // What the model gives every enrolment: its current service client and address,
    // its pin store, the factory of ceremony sessions and the main executor.
    struct Services {
        ExecutorRef executor;
        std::shared_ptr<EnrolmentService> api;
        std::shared_ptr<CeremonySessionFactory> sessions;
        ServerEndpoint endpoint;
        std::shared_ptr<const PinStore> pins;
    };

    // In the idle step. workspaceID: the client workspace the host joins (none: the
    // common fleet). existingHostIDs: the ids the console lists at the moment of the call.
    // onPinned: called once a key was pinned (or was pinned already).
    static std::shared_ptr<EnrolmentController> make(Services services, std::optional<std::string> workspaceID,
                                                     std::optional<std::string> workspaceName,
                                                     std::function<std::set<std::string>()> existingHostIDs,
                                                     std::function<void()> onPinned);

    // Published state; the observer is called after each change of it.
    const Step& step() const noexcept { return step_; }
    // The four words of the ceremony session; empty until they exist.
    const std::vector<std::string>& fingerprint() const noexcept { return fingerprint_; }
    // The notice shown while waiting for the client when the service did not know the code yet.
    const std::optional<std::string>& joinError() const noexcept { return joinError_; }
    // The host announced its identity key in this ceremony.
    bool keyAnnounced() const noexcept { return keyAnnounced_; }
    void setObserver(std::function<void()> changed) { observer_ = std::move(changed); }

    const std::optional<std::string>& workspaceID() const noexcept { return workspaceID_; }
    const std::optional<std::string>& workspaceName() const noexcept { return workspaceName_; }
    const ServerEndpoint& endpoint() const noexcept { return services_.endpoint; }
    bool isFinished() const noexcept { return step_.kind() == Step::Case::finished; }
    // The invitation link of a code towards this controller's service; none when there is none.
    std::optional<std::string> enrolmentLink(std::string_view code) const;

    // Opens an enrolment, from idle or failed only.
    void open();
    // "Le client a saisi le code": joins the ceremony, from waitingForClient only.
    void join();
    // The technician's answers while comparing.
    void confirmWordsMatch();
    void reportWordsDiffer();
    // Abandons the enrolment: the session is stopped and an open enrolment is withdrawn on
    // the service (unless it ended with success); the step stays. `done` runs on the
    // executor once that is over.
    void cancel(std::function<void()> done = {});
    // Back to idle without any request.
    void reset();

    // "Le poste du client n’a pas encore présenté ce code. …"
    static std::string joinNotice();

private:
    struct Announcement {
        std::string hostID;
        Bytes identity;
    };

    EnrolmentController(Services services, std::optional<std::string> workspaceID,
                        std::optional<std::string> workspaceName, std::function<std::set<std::string>()> existingHostIDs,
                        std::function<void()> onPinned);

    void opened(const ServiceResult<EnrolmentTicket>& result);
    bool isCurrentSession(std::uint64_t serial) const { return session_ && serial == sessionSerial_; }
    GrantFunction claimTicket(std::uint64_t serial, std::string code);
    void handlePhase(const SessionPhase& phase);
    void handleFingerprint(const std::vector<std::string>& words);
    void handleAnnouncement(const HostAnnouncement& announcement);
    void pinAnnouncedKey();
    void stopSession();
    void releaseSession();
    void withdraw(const std::string& enrolmentID, std::function<void()> done);

    void setStep(Step step);
    void setFingerprint(std::vector<std::string> words);
    void setJoinError(std::optional<std::string> notice);
    void setKeyAnnounced(bool announced);
    void changed();

    const Services services_;
    const std::optional<std::string> workspaceID_;
    const std::optional<std::string> workspaceName_;
    const std::function<std::set<std::string>()> existingHostIDs_;
    const std::function<void()> onPinned_;
    std::function<void()> observer_;

    Step step_ = Step::idle();
    std::vector<std::string> fingerprint_;
    std::optional<std::string> joinError_;
    bool keyAnnounced_ = false;

    std::shared_ptr<CeremonySession> session_;
    std::uint64_t sessionSerial_ = 0;  // which session the observers may speak for
    std::uint64_t openSerial_ = 0;     // which opening may still be applied
    std::optional<EnrolmentTicket> ticket_;
    std::set<std::string> knownHostIDs_;
    std::optional<Announcement> announcement_;
    std::optional<std::string> announcementRefusal_;
    bool operatorConfirmed_ = false;
    std::optional<ViewerEnding> sessionEnding_;
    std::optional<ServiceFailure> lastGrantError_;
};

}  // namespace aidra
