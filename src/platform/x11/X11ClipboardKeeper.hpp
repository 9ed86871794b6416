#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace aidra {

// A small process that keeps serving what a program owned of CLIPBOARD once that program has
// gone, as command-line clipboard tools do: it copies the selection from the program's window,
// takes it over, and ends as soon as another client takes it, the X server goes, or a day has
// passed. It runs in a session of its own, without a terminal (Ctrl-C and hang-ups of the
// program's terminal miss it), with its standard streams on /dev/null and the default signals.
namespace X11ClipboardKeeper {

// What makes a program the keeper: <program> --keep-clipboard <display> <owner window>.
inline constexpr std::string_view argument = "--keep-clipboard";
// The longest a keeper serves.
inline constexpr std::chrono::hours lifetime{24};

// Starts `command` (a path, then its own arguments) with the keeper's arguments; whether it
// started. The keeper is not waited for: it outlives its parent.
bool start(const std::vector<std::string>& command, const std::string& display, std::uint32_t owner);

// The keeper's whole life, in its own process. Its exit status: 0 once another client took the
// selection, 1 when it could not take it over or lost the server, 2 for unusable arguments.
int run(const std::string& display, std::string_view owner);

}  // namespace X11ClipboardKeeper
}  // namespace aidra
