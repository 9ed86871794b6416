#pragma once
// The terminal side of this computer's enrolment: each step of the ceremony printed as it
// comes, the four words compared by the person here (or answered by the command line), the
// confirmation run on a worker because it waits for the service, and the outcome as the
// program's exit code. As in a session, a line typed before the question was printed is no
// answer. Everything but the confirmation runs on `queue`, one item at a time.
#include <cstdint>
#include <future>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/dispatch/Executor.hpp"
#include "core/host/HostCommandLine.hpp"
#include "core/host/TerminalDevice.hpp"
#include "core/identity/EnrolmentCeremony.hpp"

namespace aidra {

class EnrolmentTerminal : public std::enable_shared_from_this<EnrolmentTerminal> {
public:
    // Exit codes of an enrolment.
    enum class Outcome : int { enrolled = 0, failed = 1, abandoned = 3 };
    // How long the question stays open before the enrolment is abandoned.
    static constexpr Duration answerTimeout = std::chrono::minutes(2);

    EnrolmentTerminal(ExecutorRef queue, ExecutorRef worker, std::ostream& out,
                      std::shared_ptr<TerminalDevice> terminal, HostCommandLine::Consent answer);

    // Installs the ceremony's callbacks; before the ceremony starts.
    void attach(const std::shared_ptr<EnrolmentCeremony>& ceremony);
    // From any thread.
    void say(const std::string& line);
    void lineTyped(TypedLine line);
    // Ctrl-C: abandons the enrolment, unless the service is completing it already.
    void interrupt();
    // Blocks until the ceremony's connection has ended and its outcome is known.
    Outcome wait();

private:
    enum class Phase { connecting, waitingForConsole, comparing, confirming, ending, done };

    void print(const std::vector<std::string>& lines);
    void sessionAnnounced();
    void paired(const std::string& words, const std::string& technician);
    void answer(bool same);
    void confirmed(const EnrolmentRecord& record);
    void confirmationFailed(const std::exception_ptr& error);
    void abandon(const std::string& line);
    void closed(const std::optional<TunnelFault>& fault);
    void settle(Outcome outcome);
    void finishIfEnded();
    void closeQuestion();

    const ExecutorRef queue_;
    const ExecutorRef worker_;
    std::ostream& out_;
    const std::shared_ptr<TerminalDevice> terminal_;
    const HostCommandLine::Consent answer_;
    std::weak_ptr<EnrolmentCeremony> ceremony_;
    std::promise<Outcome> finished_;

    // On the queue only.
    Phase phase_ = Phase::connecting;
    std::optional<Outcome> outcome_;  // decided; given once the connection has ended
    bool connectionEnded_ = false;
    std::uint64_t question_ = 0;  // the number of the question asked last
    std::uint64_t typedSince_ = 0;  // the generation of the lines typed after it was printed
    std::shared_ptr<Timer> deadline_;
};

}  // namespace aidra
