#pragma once
// Test support: ceremony sessions that a test scripts step by step. The factory keeps
// every session it made; each session keeps its grant function and observers, and
// delivers what the test reports through the callback executor, as the real engine
// does (never inline).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/enrolment/CeremonySession.hpp"

namespace aidra::testing {

class ScriptedCeremonySession final : public CeremonySession, public std::enable_shared_from_this<ScriptedCeremonySession> {
public:
    ScriptedCeremonySession(ServerEndpoint endpoint, GrantFunction grant, CeremonyObservers observers, ExecutorRef callbacks)
        : endpoint(std::move(endpoint)), grant_(std::move(grant)), observers_(std::move(observers)), callbacks_(std::move(callbacks)) {}

    void start() override {
        ++starts;
        report(SessionPhase::requesting());
    }
    // Like the engine: an ended session is left alone; otherwise it ends as the operator's.
    void stop() override {
        ++stops;
        if (!ended_) report(SessionPhase::ended(ViewerEnding::operatorClosed(true)));
    }

    // The session asks for its grant; the answer lands in grantResult.
    void requestGrant(std::string publicKey = "viewer-key") {
        std::weak_ptr<ScriptedCeremonySession> weak = weak_from_this();
        grant_(std::move(publicKey), [weak](ServiceResult<SessionGrant> result) {
            if (const auto self = weak.lock()) self->grantResult.emplace(std::move(result));
        });
    }
    // What the session does with a failed grant: it ends with the failure's message.
    void endWithGrantFailure() { report(SessionPhase::ended(ViewerEnding::requestFailed(grantResult->failure().exception()))); }

    void report(SessionPhase phase) {
        if (ended_) return;
        ended_ = phase.isEnded();
        callbacks_->post([observer = observers_.phase, phase = std::move(phase)] { observer(phase); });
    }
    // What the engine had queued before it was stopped, delivered after its end.
    void reportLate(SessionPhase phase) {
        callbacks_->post([observer = observers_.phase, phase = std::move(phase)] { observer(phase); });
    }
    void reportWords(std::vector<std::string> words) {
        callbacks_->post([observer = observers_.fingerprint, words = std::move(words)] { observer(words); });
    }
    void announce(HostAnnouncement announcement) {
        callbacks_->post([observer = observers_.announcement, a = std::move(announcement)] { observer(a); });
    }
    // Reaches comparing: connecting, then the relay pairs the two ends.
    void pair() {
        report(SessionPhase::connecting());
        report(SessionPhase::awaitingConsent());
    }

    const ServerEndpoint endpoint;
    int starts = 0;
    int stops = 0;
    std::optional<ServiceResult<SessionGrant>> grantResult;

private:
    GrantFunction grant_;
    CeremonyObservers observers_;
    ExecutorRef callbacks_;
    bool ended_ = false;
};

class ScriptedCeremonySessionFactory final : public CeremonySessionFactory {
public:
    std::shared_ptr<CeremonySession> make(const ServerEndpoint& endpoint, GrantFunction grant, CeremonyObservers observers,
                                          ExecutorRef callbacks) override {
        made.push_back(std::make_shared<ScriptedCeremonySession>(endpoint, std::move(grant), std::move(observers),
                                                                 std::move(callbacks)));
        return made.back();
    }
    ScriptedCeremonySession& last() { return *made.back(); }

    std::vector<std::shared_ptr<ScriptedCeremonySession>> made;
};

}  // namespace aidra::testing
