#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/dispatch/Executor.hpp"
#include "core/host/SignalPipe.hpp"
#include "core/l10n/AidraLanguage.hpp"

namespace aidra {

// Turns the Unix signals it watches into exactly one call of `onSignal`, on `queue`,
// with the signal and a short text naming the cause, so that the host program can end
// its session in order. While armed, the watched signals no longer end the process.
// Once fired it never calls again, even after a new arm. Always held by shared_ptr
// (deliveries refer to it weakly); releasing it disarms it.
class SessionTerminator : public std::enable_shared_from_this<SessionTerminator> {
public:
    using OnSignal = std::function<void(int signal, const std::string& cause)>;

    static std::shared_ptr<SessionTerminator> make(ExecutorRef queue, OnSignal onSignal);
    ~SessionTerminator();
    SessionTerminator(const SessionTerminator&) = delete;
    SessionTerminator& operator=(const SessionTerminator&) = delete;

    // Watches each signal, in order; a signal given twice is watched twice. Throws
    // std::system_error for a signal that cannot be caught (those before it stay armed).
    void arm(const std::vector<int>& signals);
    // Stops watching and gives every armed signal its default action back.
    void disarm();
    // The signals armed, in arming order.
    std::vector<int> armed() const;

    // "Ctrl-C" for SIGINT (never translated), "arrêt du programme" for SIGTERM,
    // "signal {0}" for any other.
    static std::string signalText(int signal, AidraLanguage language = AidraLanguage::current());

private:
    struct Passkey {};

public:
    SessionTerminator(Passkey, ExecutorRef queue, OnSignal onSignal);

private:
    void deliver(int signal);

    const ExecutorRef queue_;
    const OnSignal onSignal_;
    mutable std::mutex lock_;
    std::vector<SignalPipe::Token> sources_;
    std::vector<int> armed_;
    bool alreadyFired_ = false;
};

}  // namespace aidra
