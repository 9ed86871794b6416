#pragma once
// Test support: the lines the program builds for its terminal as the person reads them where
// nothing needs cutting: written by the terminal's writer on very wide rows, one entry a line.
#include <sstream>
#include <string>
#include <vector>

#include "core/host/TerminalLines.hpp"

namespace aidra::testing {

inline std::vector<std::string> shownLines(const std::vector<std::string>& lines) {
    std::ostringstream out;
    writeTerminalLines(out, lines, 1 << 20);
    std::vector<std::string> shown;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);) shown.push_back(line);
    return shown;
}

inline std::string shownLine(const std::string& line) {
    const auto shown = shownLines({line});
    return shown.empty() ? std::string() : shown.front();
}

}  // namespace aidra::testing
