#pragma once
// The terminal side of one host session: events printed as lines, the consent question asked
// in two steps (whether the person wants to share, then the four words) and answered (or
// answered by the command line), typed lines sent as chat once sharing has begun. Every line
// goes to `out` through writeTerminalLines, laid out for the terminal's width. A line typed
// before the question on screen was printed answers nothing: what was typed ahead is dropped
// as each question is asked. Everything runs on `queue`, one item at a time.
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/dispatch/Executor.hpp"
#include "core/host/AgentRuntime.hpp"
#include "core/host/HostCommandLine.hpp"
#include "core/host/TerminalDevice.hpp"

namespace aidra {

class TerminalSession : public std::enable_shared_from_this<TerminalSession> {
public:
    // How long each step of the question stays open before the session stops for want of an answer.
    static constexpr Duration consentTimeout = std::chrono::minutes(2);

    TerminalSession(ExecutorRef queue, std::ostream& out, std::shared_ptr<TerminalDevice> terminal,
                    HostCommandLine::Consent answer);

    void attach(std::shared_ptr<AgentRuntime> runtime);
    // From any thread.
    void present(const SessionEvent& event);
    void consentRequested(const AgentRuntime::ConsentQuestion& question);
    void lineTyped(TypedLine line);
    void say(const std::string& line);

private:
    // The step of the consent question on screen.
    enum class Step : std::uint8_t { none, wish, words };

    void print(const std::vector<std::string>& lines);
    void ask(Step step);
    void answer(bool yes);
    void closeQuestion();
    void offerChat();

    const ExecutorRef queue_;
    std::ostream& out_;
    const std::shared_ptr<TerminalDevice> terminal_;
    const HostCommandLine::Consent answer_;
    // On the queue only.
    std::weak_ptr<AgentRuntime> runtime_;
    std::string technician_;
    Step step_ = Step::none;
    std::optional<AgentRuntime::ConsentQuestion> question_;  // the question on screen
    std::uint64_t asked_ = 0;  // the number of the step asked last
    std::uint64_t typedSince_ = 0;  // the generation of the lines typed after it was printed
    bool sharing_ = false;
    bool chatAvailable_ = false;  // the technician's side takes chat on this connection
    bool ended_ = false;
    std::shared_ptr<Timer> deadline_;
};

}  // namespace aidra
