/*
 * Supplies factories whose sessions and enrolment ceremonies end as soon as they start, so the
 * model can run without a real viewer engine. An EndedSession counts as ended after start or stop
 * and calls its onEnded callback synchronously; an EndedCeremony instead posts one ended phase,
 * closed by the operator, to its observer on the callbacks executor.
 */
#include "SessionStandIns.hpp"

#include "console/viewer/SessionPhase.hpp"
#include "console/viewer/ViewerEnding.hpp"

namespace aidra::app {

namespace {

class EndedSession final : public RegisteredSession {
public:
    explicit EndedSession(SessionSetup setup) : setup_(std::move(setup)) {}
    const std::string& id() const override { return setup_.id; }
    const SessionKind& kind() const override { return setup_.kind; }
    bool isEnded() const override { return ended_; }
    void setQuality(QualityMode) override {}
    void setBackground(bool) override {}
    void start() override { stop(); }
    // Idempotent: only the first stop marks the end and calls onEnded, so a callback set after
    // that is never called.
    void stop() override {
        if (ended_) return;
        ended_ = true;
        if (onEnded_) onEnded_();
    }
    void setOnEnded(std::function<void()> onEnded) override { onEnded_ = std::move(onEnded); }

private:
    SessionSetup setup_;
    bool ended_ = false;
    std::function<void()> onEnded_;
};

class EndedCeremony final : public CeremonySession {
public:
    EndedCeremony(CeremonyObservers observers, ExecutorRef callbacks)
        : observers_(std::move(observers)), callbacks_(std::move(callbacks)) {}
    void start() override { stop(); }
    void stop() override {
        if (ended_) return;
        ended_ = true;
        // Only the phase callback is copied into the post, so it can run even if the ceremony is
        // gone; an empty phase observer is skipped.
        callbacks_->post([phase = observers_.phase] {
            if (phase) phase(SessionPhase::ended(ViewerEnding::operatorClosed(true)));
        });
    }

private:
    CeremonyObservers observers_;
    ExecutorRef callbacks_;
    bool ended_ = false;
};

class EndedCeremonyFactory final : public CeremonySessionFactory {
public:
    std::shared_ptr<CeremonySession> make(const ServerEndpoint&, GrantFunction, CeremonyObservers observers,
                                          ExecutorRef callbacks) override {
        return std::make_shared<EndedCeremony>(std::move(observers), std::move(callbacks));
    }
};

}  // namespace

SessionFactory standInSessionFactory() {
    return [](SessionSetup setup) { return std::make_shared<EndedSession>(std::move(setup)); };
}

std::shared_ptr<CeremonySessionFactory> standInCeremonyFactory() { return std::make_shared<EndedCeremonyFactory>(); }

}  // namespace aidra::app
