#pragma once
// The one set of rules that makes a text from the service or from the peer safe
// to show, log or put in a sheet: terminal escapes removed, compatibility forms
// folded (NFKC), controls, format, bidirectional, separator, box-drawing and
// middle-dot look-alike characters dropped, cut to a limit in Unicode scalars,
// trimmed. The result is a fixed point: cleaning it again changes nothing.
// The console cleans every text it shows this way; the host program shows names through the
// stricter nameBesideWords, and what it writes to its terminal goes through terminalText.
//
//   host.name = aidra::RelayText::sanitize(dto.name, 64);
//   if (auto why = aidra::RelayText::reason(typed)) ...
//   for (const auto& line : aidra::RelayText::terminalLines(chat)) print(prefix + line);
//
// UTF-8 in and out; ill-formed input reads as U+FFFD. Pure functions, any thread.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace aidra::RelayText {

inline constexpr std::size_t nameLimit = 64;
inline constexpr std::size_t textLimit = 500;
inline constexpr std::size_t reasonLimit = 200;

std::string sanitize(std::optional<std::string_view> text, std::size_t limit);
// The same operation under the name the interface modules use.
inline std::string clean(std::optional<std::string_view> text, std::size_t limit) { return sanitize(text, limit); }

// The cleaned reason (limit 200), or none when it holds no letter, number,
// punctuation or symbol.
std::optional<std::string> reason(std::string_view text);

// Exactly six ASCII digits, nothing cleaned or trimmed first.
bool isSixDigitCode(std::string_view text);

// sanitize(text, nameLimit), or the fallback unchanged when that is empty.
std::string name(std::optional<std::string_view> text, std::string_view fallback);

// A person's or a provider's name as the host program prints it beside the four words
// ("a · b · c · d"): sanitize(text, limit), then, decided from Unicode's data, nothing in it
// can be drawn like their separator:
//  - a scalar stays only when it is U+0020 SPACE, a letter, a mark, a number, or punctuation
//    of the categories Pd, Pi, Pf or Po (symbols, brackets, connectors, other spaces go);
//  - one whose confusable skeleton holds U+00B7 goes ("ꞏ", "ᐧ", "・", "ŀ");
//  - one whose skeleton is ' - . or , counts as that punctuation ("’", "‐", "ʼ"); any other
//    punctuation goes ("⸳", ":", "!");
//  - in each word (split at spaces) a single letter stays only when it is an upper-, lower- or
//    title-case letter, a decimal digit, an ideograph or a Hangul syllable ("J. Martin",
//    "김 민준"); punctuation stays only in a word that keeps a letter; a mark only after a
//    letter or punctuation of its word.
// At most `limit` scalars and a fixed point; the fallback when nothing is left. Without ICU's
// confusable data only ASCII letters, digits, spaces and ' - . , stay.
std::string nameBesideWords(std::optional<std::string_view> text, std::size_t limit,
                            std::string_view fallback = {});

// Removes ESC-introduced sequences (CSI, OSC, two-scalar escapes, a lone ESC).
std::string stripTerminalEscapes(std::string_view text);

// True when a scalar is dropped by sanitize wherever it stands (the filter step).
bool isForbiddenScalar(char32_t scalar);

// The text as written, with every bidirectional control removed (embeddings, overrides,
// isolates and the directional marks): for a text shown whole, such as a chat line, so
// that what is on screen reads in the order it was written ("\u202Eevil.exe" shows as
// "evil.exe", not "exe.live"). Nothing else changes: no cut, no trim, line breaks kept.
std::string withoutBidiControls(std::string_view text);

// A text from outside as a terminal may show it inside one line of the program's own:
// terminal escape sequences removed, then every C0 control but tab, DEL, the C1 controls,
// the bidirectional controls (embeddings, overrides, isolates and marks) and the line and
// paragraph separators dropped, so that nothing in it can move the cursor, clear, recolour,
// retitle, reorder or break the line. Nothing else changes: no limit, no normalisation, no
// trimming. Ill-formed UTF-8 reads as U+FFFD.
std::string terminalText(std::string_view text);
// The same for a text of several lines: one entry per line, split at line feed, carriage
// return (CR LF counts once), vertical tab, form feed, next line (U+0085) and the line and
// paragraph separators. A text without any gives one entry.
std::vector<std::string> terminalLines(std::string_view text);

}  // namespace aidra::RelayText
