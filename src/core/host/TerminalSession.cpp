/*
 * Shows one host session on the terminal: each public call only posts work to `queue_`, so the
 * session's state is read and changed one item at a time. Events update the sharing and chat
 * flags, then print through `print`. A consent question is either settled at once by the
 * command-line option or asked in two steps, each with its own deadline timer. Typed lines answer
 * the open question if there is one; otherwise they go to the runtime as chat.
 */
#include "core/host/TerminalSession.hpp"

#include <ostream>

#include "core/host/SessionEventText.hpp"
#include "core/host/TerminalLines.hpp"

namespace aidra {

TerminalSession::TerminalSession(ExecutorRef queue, std::ostream& out, std::shared_ptr<TerminalDevice> terminal,
                                 HostCommandLine::Consent answer)
    : queue_(std::move(queue)), out_(out), terminal_(std::move(terminal)), answer_(answer) {}

void TerminalSession::attach(std::shared_ptr<AgentRuntime> runtime) {
    // The runtime is held weakly, so the session never keeps it alive. Capturing `self` keeps the
    // session alive until the posted item runs.
    queue_->post([self = shared_from_this(), weak = std::weak_ptr<AgentRuntime>(runtime)] { self->runtime_ = weak; });
}

void TerminalSession::print(const std::vector<std::string>& lines) {
    // The width is read at each print, so a resized terminal lays out the next lines for its new
    // width.
    writeTerminalLines(out_, lines, terminal_->columns());
}

void TerminalSession::say(const std::string& line) {
    // Posted like every event, so the line prints in order after any event posted before it.
    queue_->post([self = shared_from_this(), line] { self->print({line}); });
}

void TerminalSession::present(const SessionEvent& event) {
    queue_->post([self = shared_from_this(), event] {
        using namespace events;
        // Kept so the sharing question can name the technician.
        if (auto* e = std::get_if<OperatorAnnounced>(&event)) self->technician_ = e->name;
        if (std::holds_alternative<LinkLost>(event) || std::holds_alternative<SessionEnded>(event) ||
            std::holds_alternative<FingerprintRefused>(event) || std::holds_alternative<ConsentTimedOut>(event)) {
            // Any of these four ends the session: chat stops, and an open question is closed with
            // its deadline cancelled.
            self->sharing_ = false;
            self->chatAvailable_ = false;
            self->closeQuestion();
        }
        // A local stop ends the session at once and again when the connection has closed:
        // the person reads it once.
        if (std::holds_alternative<SessionEnded>(event) && std::exchange(self->ended_, true)) return;
        // Chat is offered once sharing has begun, whichever of the two comes first: until
        // then every line typed answers the question.
        if (std::holds_alternative<CollaborationAvailable>(event)) {
            // The hint prints at most once, whichever comes first. If collaboration arrives before
            // sharing, the hint waits for the sharing event below; if it arrives after, it prints
            // here.
            self->chatAvailable_ = true;
            if (self->sharing_) self->offerChat();
            return;
        }
        // Every event other than CollaborationAvailable (and a repeated SessionEnded) is printed.
        self->print(SessionEventText::lines(event));
        if (std::holds_alternative<SharingStarted>(event) || std::holds_alternative<ForcedSessionStarted>(event)) {
            // `exchange` returns the old flag, so a second sharing event never repeats the hint.
            if (!std::exchange(self->sharing_, true) && self->chatAvailable_) self->offerChat();
        }
    });
}

void TerminalSession::offerChat() { print({SessionEventText::chatHint()}); }

void TerminalSession::consentRequested(const AgentRuntime::ConsentQuestion& question) {
    queue_->post([self = shared_from_this(), question] {
        auto runtime = self->runtime_.lock();
        // With the runtime gone, nobody can take an answer, so the question is dropped.
        if (!runtime) return;
        // A new question replaces any open one and cancels its deadline before `question_` is
        // overwritten.
        self->closeQuestion();
        self->question_ = question;
        if (self->answer_ == HostCommandLine::Consent::ask) return self->ask(Step::wish);
        // With accept or refuse given on the command line, both questions are printed, then the
        // answer the option gives. No deadline is set.
        const bool accept = self->answer_ == HostCommandLine::Consent::accept;
        self->print(SessionEventText::sharingQuestion(self->technician_));
        self->print(SessionEventText::wordsQuestion(question.words, question.identityAttested));
        self->print({SessionEventText::consentGivenByOption(accept)});
        self->question_.reset();
        if (accept) runtime->grantConsent(question.id);
        else runtime->refuseConsent(question.id);
    });
}

void TerminalSession::ask(Step step) {
    step_ = step;
    // Dropped before the question is printed, so that nothing typed once it shows is lost.
    typedSince_ = terminal_->discardTypedAhead();
    print(step == Step::wish ? SessionEventText::sharingQuestion(technician_)
                             : SessionEventText::wordsQuestion(question_->words, question_->identityAttested));
    // Without an answer in time the session stops: nobody is there to agree.
    if (deadline_) deadline_->cancel();
    // Numbers each step so a timer from an earlier step does nothing. Example: the wish step is
    // asked (`asked_` 1) and answered yes, so the words step is asked (`asked_` 2); a late firing
    // of the first timer sees 1 ≠ 2 and returns.
    const std::uint64_t asked = ++asked_;
    // Weak, so a pending deadline never keeps the session alive.
    deadline_ = queue_->postAfter(consentTimeout, [weak = weak_from_this(), asked] {
        auto self = weak.lock();
        if (!self || self->step_ == Step::none || self->asked_ != asked) return;
        // The id is read before `closeQuestion` resets `question_`.
        const auto id = self->question_->id;
        self->closeQuestion();
        if (auto r = self->runtime_.lock()) r->consentTimedOut(id);
    });
}

void TerminalSession::answer(bool yes) {
    auto runtime = runtime_.lock();
    if (!runtime) return;
    // Taken before `closeQuestion` clears the question.
    const auto id = question_->id;
    if (step_ == Step::wish) {
        // A yes to the first step asks the words, which starts a fresh deadline; a no declines
        // sharing rather than refusing consent.
        if (yes) return ask(Step::words);
        closeQuestion();
        print({SessionEventText::sharingDeclined()});
        return runtime->declineSharing(id);
    }
    closeQuestion();
    if (yes) runtime->grantConsent(id);
    else runtime->refuseConsent(id);
}

void TerminalSession::closeQuestion() {
    step_ = Step::none;
    question_.reset();
    if (deadline_) deadline_->cancel();
    // Reset after cancelling, so `ask` and the next question start with no timer.
    deadline_.reset();
}

void TerminalSession::lineTyped(TypedLine typed) {
    queue_->post([self = shared_from_this(), typed = std::move(typed)] {
        const std::string& line = typed.text;
        // While a question is on screen, a line answers it and is nothing else; one typed
        // before it was printed is not an answer to it.
        if (self->step_ != Step::none) {
            // `typedSince_` is the generation returned when typed-ahead input was dropped; a line
            // with a lower generation was typed before the question showed.
            if (typed.generation < self->typedSince_) return;
            switch (consentReply(line)) {
                case ConsentReply::yes: return self->answer(true);
                case ConsentReply::no: return self->answer(false);
                // An unclear reply reprints the prompt; the question stays open and its deadline
                // keeps running.
                case ConsentReply::unclear: return self->print({SessionEventText::consentRepeat()});
            }
        }
        auto runtime = self->runtime_.lock();
        // Lines are sent only once sharing has begun, and lines of only spaces, tabs or carriage
        // returns are never sent.
        if (!runtime || !self->sharing_ || line.find_first_not_of(" \t\r") == std::string::npos) return;
        try {
            runtime->sendChat(line);
        } catch (const std::exception& e) {
            // The failure is shown on the terminal and not rethrown, so the queue item ends
            // normally.
            self->print({SessionEventText::chatFailed(e.what())});
        }
    });
}

}  // namespace aidra
