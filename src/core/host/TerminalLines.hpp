#pragma once
#include <iosfwd>
#include <string>
#include <vector>

namespace aidra {

// Writes lines to the person's terminal, each ended by a line feed, then flushes. Each part of
// a line goes through RelayText::terminalText: whatever it carries from the technician, the
// relay or the service, it stays plain text, and nothing but the program starts a line. The
// fields from outside (TerminalField) are laid out for rows of `columns` columns: a cut field
// ends on the row it starts on, with "…" as its last column when it is cut; a wrapped field
// goes on on new rows, each starting with the line's text before the field. The program's
// own text is never cut (it may wrap: it is ours). Tabs in a field are written as spaces.
void writeTerminalLines(std::ostream& out, const std::vector<std::string>& lines, int columns);

}  // namespace aidra
