#pragma once
#include <iosfwd>
#include <string>
#include <vector>

namespace aidra {

// Writes lines to the person's terminal, each through RelayText::terminalText and ended by a
// line feed, then flushes: whatever a line carries from the technician, the relay or the
// service, it stays one line of plain text, and nothing but the program starts a line.
void writeTerminalLines(std::ostream& out, const std::vector<std::string>& lines);

}  // namespace aidra
