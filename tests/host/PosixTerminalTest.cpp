// The program's terminal on Linux, over a real pseudo-terminal and a real pipe: what was typed
// before a question is dropped when it is asked, what follows counts, and the width is the
// terminal's own, read again each time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string_view>

#include "core/host/PosixTerminal.hpp"
#include "support/Waiter.hpp"

namespace aidra {
namespace {

using testing::kWaitMs;

struct TypedLines {
    std::vector<std::string> texts;
    std::vector<std::uint64_t> generations;
};

// A pseudo-terminal: the test types on the master side, the program reads the slave.
struct PseudoTerminal {
    PseudoTerminal(unsigned short columns, unsigned short rows) {
        winsize size{rows, columns, 0, 0};
        if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
    }
    ~PseudoTerminal() {
        ::close(master);
        ::close(slave);
    }
    void type(std::string_view text) const {
        ASSERT_EQ(::write(master, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void resize(unsigned short columns) const {
        winsize size{45, columns, 0, 0};
        ::ioctl(master, TIOCSWINSZ, &size);
    }
    int master = -1, slave = -1;
};

bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, kWaitMs) == 1;
}

// What the reader thread does each time the input is readable, until `count` lines came (a
// terminal hands one line per read).
TypedLines readLines(PosixTerminal& terminal, std::size_t count) {
    TypedLines out;
    do {
        EXPECT_TRUE(readable(terminal.input()));
        auto lines = terminal.readAvailable();
        EXPECT_TRUE(lines);
        if (!lines) break;
        for (const auto& l : *lines) {
            out.texts.push_back(l.text);
            out.generations.push_back(l.generation);
        }
    } while (out.texts.size() < count);
    return out;
}

TEST(PosixTerminal, OnATerminalWhatWasTypedBeforeAQuestionIsDroppedAndWhatFollowsCounts) {
    PseudoTerminal pty(80, 45);
    PosixTerminal terminal(pty.slave, pty.slave);
    termios before{};
    ::tcgetattr(pty.slave, &before);
    const int flags = ::fcntl(pty.slave, F_GETFL);

    // A line read before the question keeps the number it was read with.
    pty.type("o\n");
    auto first = readLines(terminal, 1);
    EXPECT_EQ(first.texts, std::vector<std::string>{"o"});
    EXPECT_EQ(first.generations, std::vector<std::uint64_t>{0});

    // Typed ahead and not read yet: a whole line and the start of another.
    pty.type("o\nou");
    ASSERT_TRUE(readable(pty.slave));
    const auto asked = terminal.discardTypedAhead();
    EXPECT_EQ(asked, 1u);
    pty.type("i\nn\n");
    auto after = readLines(terminal, 2);
    EXPECT_EQ(after.texts, (std::vector<std::string>{"i", "n"}));
    EXPECT_EQ(after.generations, (std::vector<std::uint64_t>{asked, asked}));

    // The terminal's modes are the shell's again: nothing was changed.
    termios now{};
    ::tcgetattr(pty.slave, &now);
    EXPECT_EQ(now.c_lflag, before.c_lflag);
    EXPECT_EQ(now.c_iflag, before.c_iflag);
    EXPECT_EQ(::fcntl(pty.slave, F_GETFL), flags);
}

TEST(PosixTerminal, OnAPipeWhatWasWrittenBeforeAQuestionIsDroppedToo) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    PosixTerminal terminal(fds[0], fds[1]);
    const auto write = [&](std::string_view text) {
        ASSERT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    };

    // A partial line the program already holds, and lines still in the pipe.
    write("pa");
    EXPECT_TRUE(readLines(terminal, 0).texts.empty());
    write("rt\no\no\n");
    const auto asked = terminal.discardTypedAhead();
    write("non\n");
    auto after = readLines(terminal, 1);
    EXPECT_EQ(after.texts, std::vector<std::string>{"non"});
    EXPECT_EQ(after.generations, std::vector<std::uint64_t>{asked});

    // A pipe is no terminal: its width is the usual 80.
    EXPECT_EQ(terminal.columns(), TerminalDevice::defaultColumns);
    // The end of the input ends the reading; an unfinished last line goes with it.
    write("o");
    ::close(fds[1]);
    ASSERT_TRUE(readable(fds[0]));
    std::optional<std::vector<TypedLine>> last;
    for (int i = 0; i < 3 && (last = terminal.readAvailable()); ++i) {
        EXPECT_TRUE(last->empty());
    }
    EXPECT_FALSE(last);
    ::close(fds[0]);
}

TEST(PosixTerminal, TheWidthIsTheTerminalsAtEachCall) {
    PseudoTerminal pty(80, 45);
    PosixTerminal terminal(pty.slave, pty.slave);
    EXPECT_EQ(terminal.columns(), 80);
    pty.resize(132);
    EXPECT_EQ(terminal.columns(), 132);
    pty.resize(0);  // a terminal that does not say
    EXPECT_EQ(terminal.columns(), TerminalDevice::defaultColumns);
}

}  // namespace
}  // namespace aidra
