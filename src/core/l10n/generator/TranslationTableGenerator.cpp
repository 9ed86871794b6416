// Turns TranslationTable.tsv (French key, German, English; one entry a line,
// separated by tabs) into the compiled table:
//   TranslationKeys.hpp   the sorted keys, usable in constant expressions, so
//                         that a literal key missing from the table does not compile;
//   TranslationRows.inc   the rows with both translations, for the lookup.
// The marker @AIDRA_PRODUCTION_SERVICE@ is replaced by the production service's
// address given on the command line, so the example address follows the build.
//
// Usage: aidra_l10n_tablegen TABLE.tsv OUTPUT_DIR PRODUCTION_SERVICE
// Any malformed line (a missing translation included) stops the build with its
// line number.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Row {
    std::string key, german, english;
    int line = 0;
};

[[noreturn]] void fail(const std::string& where, const std::string& what) {
    std::cerr << where << ": " << what << '\n';
    std::exit(1);
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string cppLiteral(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '?') {
            out += "\\?";  // never forms a trigraph with what follows
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

void writeIfChanged(const std::string& path, const std::string& content) {
    std::ifstream old(path, std::ios::binary);
    if (old) {
        std::stringstream current;
        current << old.rdbuf();
        if (current.str() == content) return;  // keep the time stamp: nothing recompiles
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) fail(path, "cannot write");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) fail("aidra_l10n_tablegen", "usage: TABLE.tsv OUTPUT_DIR PRODUCTION_SERVICE");
    const std::string input = argv[1], outputDir = argv[2], production = argv[3];
    std::ifstream in(input, std::ios::binary);
    if (!in) fail(input, "cannot read");

    std::vector<Row> rows;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string where = input + ":" + std::to_string(number);
        if (!line.empty() && line.back() == '\r') fail(where, "carriage return");
        std::vector<std::string> cells;
        std::size_t start = 0;
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            cells.push_back(line.substr(start, tab - start));
        cells.push_back(line.substr(start));
        if (cells.size() != 3) fail(where, "expected 3 tab-separated cells, found " + std::to_string(cells.size()));
        for (auto& cell : cells) {
            for (unsigned char c : cell)
                if (c < 0x20 || c == 0x7f) fail(where, "control character in a text");
            cell = replaceAll(cell, "@AIDRA_PRODUCTION_SERVICE@", production);
        }
        if (cells[0].empty()) fail(where, "empty key");
        if (cells[1].empty() || cells[2].empty()) fail(where, "missing German or English translation");
        rows.push_back({cells[0], cells[1], cells[2], number});
    }
    // Byte order of UTF-8 is code point order.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.key < b.key; });
    for (std::size_t i = 1; i < rows.size(); ++i)
        if (rows[i].key == rows[i - 1].key)
            fail(input + ":" + std::to_string(rows[i].line), "duplicate key (also line " + std::to_string(rows[i - 1].line) + ")");

    std::ostringstream keys;
    keys << "#pragma once\n// Generated from TranslationTable.tsv by aidra_l10n_tablegen: do not edit.\n"
         << "#include <array>\n#include <cstddef>\n#include <string_view>\n\n"
         << "namespace aidra::l10n::generated {\n"
         << "inline constexpr std::size_t kEntryCount = " << rows.size() << ";\n"
         << "// Sorted by code point.\n"
         << "inline constexpr std::array<std::string_view, kEntryCount> kKeys{{\n";
    for (const auto& row : rows) keys << "    " << cppLiteral(row.key) << ",\n";
    keys << "}};\n}  // namespace aidra::l10n::generated\n";

    std::ostringstream table;
    table << "// Generated from TranslationTable.tsv by aidra_l10n_tablegen: do not edit.\n"
          << "// One {key, German, English} row per entry, sorted by key.\n";
    for (const auto& row : rows)
        table << "{" << cppLiteral(row.key) << ",\n " << cppLiteral(row.german) << ",\n " << cppLiteral(row.english) << "},\n";

    writeIfChanged(outputDir + "/TranslationKeys.hpp", keys.str());
    writeIfChanged(outputDir + "/TranslationRows.inc", table.str());
    return 0;
}
