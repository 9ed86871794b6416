#pragma once
// The terminal of this process on Linux: the input and output file descriptors (standard
// input and output), a pipe or file as well as a terminal. A reader thread waits for the input
// (poll on input()) and calls readAvailable(); reading and discarding take the same lock, so
// no byte read before a discard is handed on with the number that follows it. The terminal's
// modes are never changed (a non-blocking terminal would stay so for the shell).
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/host/TerminalDevice.hpp"

namespace aidra {

class PosixTerminal final : public TerminalDevice {
public:
    static constexpr std::size_t maxLine = 4096;  // longer lines are cut

    PosixTerminal(int input, int output) : input_(input), output_(output) {}

    int columns() const override;
    // tcflush on a terminal; on a pipe or a file, what can be read without waiting is read and
    // dropped (at most a few reads: a writer that never stops cannot hold the caller).
    std::uint64_t discardTypedAhead() override;

    int input() const { return input_; }
    // The lines that what the input holds now completes, never waiting; none once the input
    // has ended (a partial last line is dropped).
    std::optional<std::vector<TypedLine>> readAvailable();

private:
    // Under the lock: one read when the input has something, never waiting. Empty when it had
    // nothing; ended_ set at the end of the input.
    std::string readOnce();

    const int input_;
    const int output_;
    std::mutex mutex_;
    std::string partial_;           // guarded: the line being typed
    std::uint64_t generation_ = 0;  // guarded
    bool ended_ = false;            // guarded
};

}  // namespace aidra
