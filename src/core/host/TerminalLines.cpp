#include "core/host/TerminalLines.hpp"

#include <ostream>

#include "core/text/RelayText.hpp"

namespace aidra {

void writeTerminalLines(std::ostream& out, const std::vector<std::string>& lines) {
    for (const auto& line : lines) out << RelayText::terminalText(line) << '\n';
    out.flush();
}

}  // namespace aidra
