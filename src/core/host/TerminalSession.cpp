#include "core/host/TerminalSession.hpp"

#include <ostream>

#include "core/host/SessionEventText.hpp"

namespace aidra {

TerminalSession::TerminalSession(ExecutorRef queue, std::ostream& out, HostCommandLine::Consent answer)
    : queue_(std::move(queue)), out_(out), answer_(answer) {}

void TerminalSession::attach(std::shared_ptr<AgentRuntime> runtime) {
    queue_->post([self = shared_from_this(), weak = std::weak_ptr<AgentRuntime>(runtime)] { self->runtime_ = weak; });
}

void TerminalSession::print(const std::vector<std::string>& lines) {
    for (const auto& l : lines) out_ << l << '\n';
    out_.flush();
}

void TerminalSession::say(const std::string& line) {
    queue_->post([self = shared_from_this(), line] { self->print({line}); });
}

void TerminalSession::present(const SessionEvent& event) {
    queue_->post([self = shared_from_this(), event] {
        using namespace events;
        if (auto* e = std::get_if<OperatorAnnounced>(&event)) self->technician_ = e->name;
        if (std::holds_alternative<SharingStarted>(event) || std::holds_alternative<ForcedSessionStarted>(event))
            self->sharing_ = true;
        if (std::holds_alternative<LinkLost>(event) || std::holds_alternative<SessionEnded>(event) ||
            std::holds_alternative<FingerprintRefused>(event) || std::holds_alternative<ConsentTimedOut>(event)) {
            self->sharing_ = false;
            self->closeQuestion();
        }
        // A local stop ends the session at once and again when the connection has closed:
        // the person reads it once.
        if (std::holds_alternative<SessionEnded>(event) && std::exchange(self->ended_, true)) return;
        self->print(SessionEventText::lines(event));
    });
}

void TerminalSession::consentRequested(const std::string& words) {
    queue_->post([self = shared_from_this(), words] {
        self->print(SessionEventText::consentQuestion(self->technician_, words));
        auto runtime = self->runtime_.lock();
        if (!runtime) return;
        if (self->answer_ != HostCommandLine::Consent::ask) {
            const bool accept = self->answer_ == HostCommandLine::Consent::accept;
            self->print({SessionEventText::consentGivenByOption(accept)});
            if (accept) runtime->grantConsent();
            else runtime->refuseConsent();
            return;
        }
        self->questionOpen_ = true;
        const std::uint64_t question = ++self->question_;
        // Without an answer in time the session stops: nobody is there to agree.
        self->deadline_ = self->queue_->postAfter(consentTimeout, [weak = self->weak_from_this(), question] {
            auto me = weak.lock();
            if (!me || !me->questionOpen_ || me->question_ != question) return;
            me->questionOpen_ = false;
            if (auto r = me->runtime_.lock()) r->consentTimedOut();
        });
    });
}

void TerminalSession::closeQuestion() {
    questionOpen_ = false;
    if (deadline_) deadline_->cancel();
    deadline_.reset();
}

void TerminalSession::lineTyped(std::string line) {
    queue_->post([self = shared_from_this(), line = std::move(line)] {
        auto runtime = self->runtime_.lock();
        if (!runtime) return;
        if (self->questionOpen_) {
            // An answer counts for the question on screen only: a new connection asks again.
            switch (consentReply(line)) {
                case ConsentReply::yes:
                    self->closeQuestion();
                    runtime->grantConsent();
                    return;
                case ConsentReply::no:
                    self->closeQuestion();
                    runtime->refuseConsent();
                    return;
                case ConsentReply::unclear: self->print({SessionEventText::consentRepeat()}); return;
            }
        }
        if (!self->sharing_ || line.find_first_not_of(" \t\r") == std::string::npos) return;
        try {
            runtime->sendChat(line);
        } catch (const std::exception& e) {
            self->print({SessionEventText::chatFailed(e.what())});
        }
    });
}

}  // namespace aidra
