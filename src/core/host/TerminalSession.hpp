#pragma once
// The terminal side of one host session: events printed one line each, the consent question
// asked and answered (or answered by the command line), typed lines sent as chat while
// sharing. Everything runs on `queue`, one item at a time.
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "core/dispatch/Executor.hpp"
#include "core/host/AgentRuntime.hpp"
#include "core/host/HostCommandLine.hpp"

namespace aidra {

class TerminalSession : public std::enable_shared_from_this<TerminalSession> {
public:
    // How long the question stays open before the session stops for want of an answer.
    static constexpr Duration consentTimeout = std::chrono::minutes(2);

    TerminalSession(ExecutorRef queue, std::ostream& out, HostCommandLine::Consent answer);

    void attach(std::shared_ptr<AgentRuntime> runtime);
    // From any thread.
    void present(const SessionEvent& event);
    void consentRequested(const std::string& words);
    void lineTyped(std::string line);
    void say(const std::string& line);

private:
    void print(const std::vector<std::string>& lines);
    void closeQuestion();

    const ExecutorRef queue_;
    std::ostream& out_;
    const HostCommandLine::Consent answer_;
    // On the queue only.
    std::weak_ptr<AgentRuntime> runtime_;
    std::string technician_;
    bool questionOpen_ = false;
    std::uint64_t question_ = 0;  // the number of the question asked last
    bool sharing_ = false;
    bool ended_ = false;
    std::shared_ptr<Timer> deadline_;
};

}  // namespace aidra
