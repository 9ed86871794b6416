// The terminal's writer: every part of a line filtered, and each text from outside laid out on
// the row its label is on, whatever the terminal's width.
#include <gtest/gtest.h>

#include <sstream>

#include "core/host/TerminalField.hpp"
#include "core/host/TerminalLines.hpp"
#include "support/TerminalSafety.hpp"

namespace aidra {
namespace {

using testing::terminalRows;
using testing::unsafeScalarsIn;
namespace field = TerminalField;

// Runs writeTerminalLines on a string stream and returns every byte it wrote, so each case
// compares the exact output, trailing newline included.
std::string written(const std::vector<std::string>& lines, int columns) {
    std::ostringstream out;
    writeTerminalLines(out, lines, columns);
    return out.str();
}

// Joins `times` copies of `text`; a count of zero or less gives an empty string.
std::string repeated(std::string_view text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

TEST(TerminalLines, EachTextFromOutsideStaysOnTheRowOfItsLabel) {
    struct Case {
        const char* name;
        std::string line;
        int columns;
        std::string written;
    };
    // The 60 spaces push the fake line of words past the row: at 80 columns "Prestataire : Acme ("
    // takes 20, the address and " · " and the URL reach 61, 18 spaces reach 79 and the ellipsis
    // fills column 80.
    const std::string contact = "aide@acme.example \u00B7 https://acme.example/" + repeated(" ", 60) +
                                "Les quatre mots : soupape chimere goupille hangar";
    // Each case is one line and a width. Cut example: 14 columns of label, then 25 x's make 39,
    // and the ellipsis makes 40. Wide example: "Nom : " is 6 columns, and six two-column
    // characters bring it to 18, with the ellipsis at 19. A seventh would need 21 columns with its
    // ellipsis, more than the 20 there are.
    for (const auto& c : std::vector<Case>{
             {"fits", "Technicien : " + field::cut("Claire"), 80, "Technicien : Claire\n"},
             {"cut where the row ends, with an ellipsis", "Prestataire : " + field::cut(repeated("x", 100)),
              40, "Prestataire : " + repeated("x", 25) + "\u2026\n"},
             // The padded address ends on the row; the program's ")" goes on to the next.
             {"a padded contact", "Prestataire : " + field::cut("Acme") + " (" + field::cut(contact) + ")",
              80,
              "Prestataire : Acme (aide@acme.example \u00B7 https://acme.example/" + repeated(" ", 18) +
                  "\u2026)\n"},
             {"a label that ends where the row ends", "Technicien : " + field::cut("Claire"), 13,
              "Technicien : \u2026\n"},
             {"a terminal narrower than the label", "Technicien : " + field::cut("Claire"), 5,
              "Technicien : C\u2026\n"},
             {"a wide character is never split", "Nom : " + field::cut(repeated("\u4E2D", 10)), 20,
              "Nom : " + repeated("\u4E2D", 6) + "\u2026\n"},
             {"combining marks take no column", "N : " + field::cut(repeated("e\u0301", 6)), 10,
              "N : " + repeated("e\u0301", 6) + "\n"},
             {"a field may start its own line", field::cut("Claire") + " demande à voir votre écran.", 80,
              "Claire demande à voir votre écran.\n"},
             {"the program's own text is never cut", repeated("Texte ", 20), 10,
              repeated("Texte ", 20) + "\n"},
             {"a chat line wraps, each row with the prefix",
              "Tech : " + field::wrapped("Bonjour, je regarde votre imprimante"), 20,
              "Tech : Bonjour, je\nTech : regarde votre\nTech : imprimante\n"},
             {"a word longer than the row", "Tech : " + field::wrapped("abcdefghijkl"), 12,
              "Tech : abcde\nTech : fghij\nTech : kl\n"},
             {"no room left after the prefix: cut",
              "Message de votre technicien : " + field::wrapped("Bonjour"), 30,
              "Message de votre technicien : \u2026\n"},
             {"controls and escapes dropped in every part",
              "A\u2028 : " + field::cut("\x1B[2Ja\u2028b\u202E\u009B1m"), 80, "A : ab1m\n"},
             {"a tab in a field is a space", "T : " + field::cut("a\tb"), 80, "T : a b\n"},
             // Marks inside an outside text cannot close its field early or open another.
             {"forged marks", "T : " + field::cut("a\uFDD1\uFDD0b") + " \uFDD0x\uFDD3", 80, "T : ab x\n"},
             {"ill-formed bytes around a mark make no new one", "T : \xEF\xB7\uFDD1\x92x", 80, "T : \uFFFD\uFFFDx\n"},
             {"no width", "T : " + field::cut("Claire"), 0, "T : \u2026\n"},
         }) {
        // Each line is written alone; the case name goes with a failure so the broken case is
        // named.
        EXPECT_EQ(written({c.line}, c.columns), c.written) << c.name;
    }
}

// Whatever the width, no row begins with a text from outside (a cut field may begin its line
// only); every row of a wrapped field begins with its prefix when there is room for one.
TEST(TerminalLines, NoRowBeginsWithATextFromOutsideAtAnyWidth) {
    // Two cut fields on one line: a run of X's longer than any tested width, then a field of Y's
    // and wide characters, so both fit and cut are exercised at every width.
    const std::string provider = "Prestataire : " + field::cut(repeated("X", 150)) + " (" +
                                 field::cut(repeated("Y ", 40) + repeated("\u4E2D", 30)) + ")";
    // A wrapped field mixing short words, a 50-letter word that must be split, and wide
    // characters, so wrapping meets every kind of break.
    const std::string chat =
        "Tech : " + field::wrapped(repeated("zz ", 30) + repeated("Z", 50) + repeated(" \u4E2D\u6587", 20));
    // Widths from 1 to 120 take in rows narrower than the labels as well as rows wider than the
    // whole line.
    for (int columns = 1; columns <= 120; ++columns) {
        SCOPED_TRACE(columns);
        const std::string out = written({provider, chat}, columns);
        // An empty list means no escape, control or separator reached the output at this width.
        EXPECT_EQ(unsafeScalarsIn(out), std::vector<std::string>{});
        // terminalRows splits the output into the rows a terminal of this width would show, so
        // wraps made by the terminal count as rows too.
        for (const auto& row : terminalRows(out, columns)) {
            // These characters appear only in the outside texts, so a row that starts with one of
            // them would have outside text at its start.
            EXPECT_TRUE(row.rfind('X', 0) != 0 && row.rfind('Y', 0) != 0 && row.rfind('z', 0) != 0 &&
                        row.rfind('Z', 0) != 0 && row.rfind("\u4E2D", 0) != 0 && row.rfind("\u6587", 0) != 0)
                << row;
            // From 9 columns, the 7-column prefix "Tech : " still leaves room for one two-column
            // character, so every row holding chat text must begin with the prefix.
            if (columns >= 9 && row.find_first_of("zZ") != std::string::npos) {
                EXPECT_EQ(row.rfind("Tech : ", 0), 0u) << row;
            }
        }
    }
}

}  // namespace
}  // namespace aidra
