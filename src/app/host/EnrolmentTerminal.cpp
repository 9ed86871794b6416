/*
 * Shows an enrolment on the terminal and settles its outcome, through a state machine over `Phase`
 * (connecting, waitingForConsole, comparing, confirming, ending, done). Each ceremony callback and
 * each public entry posts its work to `queue_`, so `phase_`, `outcome_`, `connectionEnded_` and
 * the question fields are touched by one item at a time. An accepted answer sends the blocking
 * confirmation to `worker_`, and its result comes back to the queue as `confirmed` or
 * `confirmationFailed`. `settle` records the outcome and `closed` records the connection's end.
 * `finishIfEnded` fulfils `finished_` only when both are known, so `wait` returns after both, in
 * either order.
 */
#include "app/host/EnrolmentTerminal.hpp"

#include <ostream>

#include "core/host/SessionEventText.hpp"
#include "core/host/TerminalField.hpp"
#include "core/host/TerminalLines.hpp"
#include "core/identity/EnrolmentFailure.hpp"
#include "core/l10n/AidraLocalization.hpp"
#include "core/tunnel/TunnelEndings.hpp"

namespace aidra {

EnrolmentTerminal::EnrolmentTerminal(ExecutorRef queue, ExecutorRef worker, std::ostream& out,
                                     std::shared_ptr<TerminalDevice> terminal, HostCommandLine::Consent answer)
    : queue_(std::move(queue)),
      worker_(std::move(worker)),
      out_(out),
      terminal_(std::move(terminal)),
      answer_(answer) {}

void EnrolmentTerminal::attach(const std::shared_ptr<EnrolmentCeremony>& ceremony) {
    // Kept as a weak pointer, so the terminal never keeps the ceremony alive, while the ceremony's
    // callbacks hold only weak references back to the terminal.
    ceremony_ = ceremony;
    // The ceremony's events arrive on its tunnel's queue and are handled on ours.
    std::weak_ptr<EnrolmentTerminal> weak = weak_from_this();
    // `on` turns a step into a ceremony callback that copies its arguments and posts the step to
    // our queue. Once the terminal is gone, the event is dropped instead of reaching a destroyed
    // object.
    auto on = [weak](auto step) {
        return [weak, step](auto&&... args) {
            auto self = weak.lock();
            if (!self) return;
            self->queue_->post([self, step, args...] { step(*self, args...); });
        };
    };
    ceremony->onSession = on([](EnrolmentTerminal& t, const SessionPayload&) { t.sessionAnnounced(); });
    ceremony->onPaired = on([](EnrolmentTerminal& t, const std::string& words, const std::string& technician) {
        t.paired(words, technician);
    });
    ceremony->onClosed = on([](EnrolmentTerminal& t, const std::optional<TunnelFault>& fault) { t.closed(fault); });
    ceremony->warn = on([](EnrolmentTerminal& t, const std::string& text) { t.print({text}); });
}

void EnrolmentTerminal::print(const std::vector<std::string>& lines) {
    writeTerminalLines(out_, lines, terminal_->columns());
}

void EnrolmentTerminal::say(const std::string& line) {
    // Posting lets any thread call this, and `shared_from_this` keeps the terminal alive until the
    // line is printed.
    queue_->post([self = shared_from_this(), line] { self->print({line}); });
}

void EnrolmentTerminal::sessionAnnounced() {
    // An announcement that arrives after pairing, or after the enrolment ended, changes nothing.
    if (phase_ != Phase::connecting) return;
    phase_ = Phase::waitingForConsole;
    print({tr("Patientez. Rien n'est encore rattaché, et votre écran n'est pas partagé.")});
}

void EnrolmentTerminal::paired(const std::string& words, const std::string& technician) {
    // Pairing is also accepted straight from `connecting`; a session announcement that comes later
    // is then ignored by `sessionAnnounced`'s guard.
    if (phase_ != Phase::connecting && phase_ != Phase::waitingForConsole) return;
    phase_ = Phase::comparing;
    // Dropped before the words are printed, so that nothing typed once they show is lost.
    if (answer_ == HostCommandLine::Consent::ask) typedSince_ = terminal_->discardTypedAhead();
    print({tr("Votre interlocuteur va maintenant vous lire QUATRE MOTS. Écoutez-les, et comparez-les un par un avec ceux-ci."),
           tr("Les quatre mots : {0}", {words}),
           tr("Votre interlocuteur s'annonce sous le nom : {0}",
              {TerminalField::cut(SessionEventText::technicianName(technician))})});
    // With consent given on the command line, the chosen reply is printed and applied at once: no
    // question, no timer, and typed lines are ignored.
    if (answer_ != HostCommandLine::Consent::ask) {
        const bool same = answer_ == HostCommandLine::Consent::accept;
        print({SessionEventText::consentGivenByOption(same)});
        return answer(same);
    }
    print({tr("Sont-ce les mêmes mots, dans le même ordre ? [o/n]")});
    // Numbers this question. A timer left from an earlier question then fails the `question_`
    // check below and cannot abandon a later one.
    const std::uint64_t question = ++question_;
    // Nobody answering for long: nobody is there to compare.
    deadline_ = queue_->postAfter(answerTimeout, [weak = weak_from_this(), question] {
        auto self = weak.lock();
        if (!self || self->phase_ != Phase::comparing || self->question_ != question) return;
        self->abandon(tr("Sans réponse, le rattachement est abandonné : rien n’a été enregistré."));
    });
}

void EnrolmentTerminal::lineTyped(TypedLine line) {
    queue_->post([self = shared_from_this(), line = std::move(line)] {
        // Lines typed outside the comparison, or when the command line already answered, are not
        // replies; for example, a line typed while confirming is dropped.
        if (self->phase_ != Phase::comparing || self->answer_ != HostCommandLine::Consent::ask) return;
        // With `typedSince_` at 5, a line of generation 4 was read before the words showed and is
        // dropped, while generation 5 counts.
        if (line.generation < self->typedSince_) return;  // typed before the words were printed
        switch (consentReply(line.text)) {
            case ConsentReply::yes: return self->answer(true);
            case ConsentReply::no: return self->answer(false);
            case ConsentReply::unclear: return self->print({SessionEventText::consentRepeat()});
        }
    });
}

void EnrolmentTerminal::answer(bool same) {
    // Cancelling the timer first keeps it from abandoning an enrolment that is being answered.
    closeQuestion();
    auto ceremony = ceremony_.lock();
    if (!ceremony) return;
    if (!same) {
        phase_ = Phase::ending;
        // A refusal ends with exit code 3 (abandoned), the same as an interruption.
        ceremony->refuse();
        print({tr("Rattachement annulé : les quatre mots ne correspondaient pas. C'est la bonne réaction, et rien n'a été "
                  "enregistré. Rappelez votre interlocuteur sur son numéro habituel.")});
        return settle(Outcome::abandoned);
    }
    // `confirming` makes `interrupt` only ask for patience and keeps `finishIfEnded` from
    // finishing before the service's reply.
    phase_ = Phase::confirming;
    print({tr("Mots confirmés : rattachement auprès du service…")});
    // The confirmation waits for the service: it runs on the worker and reports back here.
    worker_->post([self = shared_from_this(), ceremony] {
        try {
            const EnrolmentRecord record = ceremony->confirm();
            self->queue_->post([self, record] { self->confirmed(record); });
        } catch (...) {
            self->queue_->post([self, error = std::current_exception()] { self->confirmationFailed(error); });
        }
    });
}

void EnrolmentTerminal::confirmed(const EnrolmentRecord& record) {
    // Leaving `confirming` lets `settle` finish at once if the connection has already ended;
    // otherwise `closed` finishes later.
    phase_ = Phase::ending;
    print({tr("Rattaché à : {0}", {TerminalField::cut(record.displayTenant())}),
           tr("Sous le nom : {0}", {TerminalField::cut(record.displayName())}),
           record.forceAllowed ? tr("Vous avez autorisé un accès sans votre accord en cas d'urgence. Vous en serez averti "
                                    "à l'écran à chaque fois.")
                               : tr("Votre accord sera demandé avant chaque séance."),
           tr("Pour une séance, lancez aidra-host sans --enrolment-code : votre technicien verra cet ordinateur dans sa "
              "liste.")});
    // The ceremony closes its connection once the key has gone to the console.
    settle(Outcome::enrolled);
}

void EnrolmentTerminal::confirmationFailed(const std::exception_ptr& error) {
    phase_ = Phase::ending;
    std::vector<std::string> lines{tr("Le rattachement n'a pas abouti")};
    // Rethrowing tells an `EnrolmentFailure`, which has a message for the person, from any other
    // error, which gets only a generic description for support.
    try {
        std::rethrow_exception(error);
    } catch (const EnrolmentFailure& f) {
        lines.push_back(f.clientMessage());
        lines.push_back(tr("Pour le support : {0}", {TerminalField::cut(f.description())}));
    } catch (...) {
        lines.push_back(tr("Pour le support : {0}", {TerminalField::cut(EnrolmentFailure::describe(error))}));
    }
    print(lines);
    // Nothing was stored; the console learns it from the closed connection.
    if (auto ceremony = ceremony_.lock()) ceremony->cancel();
    settle(Outcome::failed);
}

void EnrolmentTerminal::interrupt() {
    // Signals arrive on another queue, so the phase is read here on ours. During `confirming` the
    // service's reply still decides, and once ending, a repeated interrupt does nothing.
    queue_->post([self = shared_from_this()] {
        switch (self->phase_) {
            case Phase::connecting:
            case Phase::waitingForConsole:
            case Phase::comparing: return self->abandon(tr("Rattachement abandonné : rien n’a été enregistré."));
            case Phase::confirming:
                return self->print({tr("Le rattachement se termine auprès du service : patientez un instant.")});
            case Phase::ending:
            case Phase::done: return;
        }
    });
}

void EnrolmentTerminal::abandon(const std::string& line) {
    closeQuestion();
    phase_ = Phase::ending;
    // The outcome is set to abandoned, but `wait` still returns only after `closed` reports the
    // connection's end.
    if (auto ceremony = ceremony_.lock()) ceremony->cancel();
    print({line});
    settle(Outcome::abandoned);
}

void EnrolmentTerminal::closed(const std::optional<TunnelFault>& fault) {
    // Recorded in every phase: during `confirming` it only lets the confirmation's result finish
    // the enrolment later.
    connectionEnded_ = true;
    if (phase_ == Phase::connecting || phase_ == Phase::waitingForConsole || phase_ == Phase::comparing) {
        // The connection ended before any answer: the relay, the console or the network ended it.
        closeQuestion();
        phase_ = Phase::ending;
        // The tunnel's fault is turned into the same kind of failure the confirmation reports, so
        // the person sees a client message and a support description.
        const auto failure = EnrolmentFailure::sessionLost(std::make_exception_ptr(sessionEndingFor(fault)));
        print({tr("Le rattachement n'a pas abouti"), failure.clientMessage(),
               tr("Pour le support : {0}", {TerminalField::cut(failure.description())})});
        settle(Outcome::failed);
    }
    finishIfEnded();
}

void EnrolmentTerminal::settle(Outcome outcome) {
    // The first decided outcome is kept; a later `settle` can only trigger the finishing check.
    if (!outcome_) outcome_ = outcome;
    finishIfEnded();
}

void EnrolmentTerminal::finishIfEnded() {
    // A confirmation still waiting for the service decides the outcome first.
    if (!connectionEnded_ || !outcome_ || phase_ == Phase::confirming || phase_ == Phase::done) return;
    phase_ = Phase::done;
    finished_.set_value(*outcome_);
}

void EnrolmentTerminal::closeQuestion() {
    if (deadline_) deadline_->cancel();
    deadline_.reset();
}

// A promise gives out its future only once, so one caller may wait.
EnrolmentTerminal::Outcome EnrolmentTerminal::wait() { return finished_.get_future().get(); }

}  // namespace aidra
