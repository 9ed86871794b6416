/*
 * Turns each watched signal into at most one call of onSignal_ on queue_. arm registers a listener
 * per signal with the shared SignalPipe; that listener runs on the pipe's reader thread and only
 * posts to the queue. The posted task reaches deliver through a weak reference, so a terminator
 * already released is skipped. deliver lets only the first signal through, and disarm or the
 * destructor hands every token back to the pipe.
 */
#include "core/host/SessionTerminator.hpp"

#include <csignal>
#include <utility>

#include "core/l10n/AidraLocalization.hpp"

namespace aidra {

std::shared_ptr<SessionTerminator> SessionTerminator::make(ExecutorRef queue, OnSignal onSignal) {
    return std::make_shared<SessionTerminator>(Passkey{}, std::move(queue), std::move(onSignal));
}

SessionTerminator::SessionTerminator(Passkey, ExecutorRef queue, OnSignal onSignal)
    : queue_(std::move(queue)), onSignal_(std::move(onSignal)) {}

SessionTerminator::~SessionTerminator() {
    // Left watched without a terminator, the signals would be caught and heard by nobody.
    for (SignalPipe::Token token : sources_) SignalPipe::shared().unwatch(token);
}

void SessionTerminator::arm(const std::vector<int>& signals) {
    for (int signal : signals) {
        // Called on the pipe's reader thread: only hands the signal to the queue.
        auto listener = [weak = weak_from_this(), queue = queue_](int caught) {
            queue->post([weak, caught] {
                if (auto self = weak.lock()) self->deliver(caught);
            });
        };
        const SignalPipe::Token token = SignalPipe::shared().watch(signal, std::move(listener));
        std::lock_guard guard(lock_);
        sources_.push_back(token);
        armed_.push_back(signal);
    }
}

void SessionTerminator::disarm() {
    std::vector<SignalPipe::Token> sources;
    {
        std::lock_guard guard(lock_);
        // The tokens are taken out under lock_ and unwatched only after it is released, since
        // unwatch may join the pipe's reader thread.
        sources = std::exchange(sources_, {});
        armed_.clear();
    }
    for (SignalPipe::Token token : sources) SignalPipe::shared().unwatch(token);
}

std::vector<int> SessionTerminator::armed() const {
    std::lock_guard guard(lock_);
    return armed_;
}

void SessionTerminator::deliver(int signal) {
    {
        std::lock_guard guard(lock_);
        // exchange returns the old flag, so only the first delivery goes on; disarm never clears
        // it.
        if (std::exchange(alreadyFired_, true)) return;
    }
    if (onSignal_) onSignal_(signal, signalText(signal));
}

std::string SessionTerminator::signalText(int signal, AidraLanguage language) {
    switch (signal) {
        case SIGINT: return "Ctrl-C";
        case SIGTERM: return AidraLocalization::text("arrêt du programme", {}, language);
        default: return AidraLocalization::text("signal {0}", {std::to_string(signal)}, language);
    }
}

}  // namespace aidra
