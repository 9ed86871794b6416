#pragma once
// The person's terminal as the host program's terminal side needs it: how wide a row is, and
// the lines typed, each numbered so that an answer typed before its question was printed can
// be told from one typed after. PosixTerminal is the one on Linux.
#include <cstdint>
#include <string>

namespace aidra {

struct TypedLine {
    std::string text;
    // The number discardTypedAhead() last returned when the line was completed.
    std::uint64_t generation = 0;
};

class TerminalDevice {
public:
    static constexpr int defaultColumns = 80;

    virtual ~TerminalDevice() = default;

    // The columns of a row now (a resize counts); defaultColumns where the output is no terminal.
    virtual int columns() const = 0;
    // Drops what was typed and not yet completed as a line (what the terminal holds, a partial
    // line), and returns the number the lines completed from now on carry; every line
    // completed before carries a smaller one. Called just before a question is printed.
    virtual std::uint64_t discardTypedAhead() = 0;
};

}  // namespace aidra
