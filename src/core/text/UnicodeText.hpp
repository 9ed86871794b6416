#pragma once
// The one Unicode toolkit: UTF-8 in and out, Unicode scalars, white space and
// trimming, case, normalisation. Texts are UTF-8; ill-formed sequences read as
// U+FFFD wherever a text is decoded.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace aidra::unicodeText {

// UTF-8 <-> Unicode scalars.
std::u32string decode(std::string_view utf8);
std::string encode(std::u32string_view scalars);
std::size_t scalarCount(std::string_view utf8);

// Strict UTF-8 check (ICU): no overlong forms, surrogates or values above U+10FFFF.
bool isValidUTF8(std::span<const std::uint8_t> bytes);
bool isValidUTF8(std::string_view text);
// Decodes UTF-8, replacing each maximal ill-formed subsequence with U+FFFD.
std::string repairedUTF8(std::span<const std::uint8_t> bytes);

// Byte offsets where the user-perceived characters (grapheme clusters, ICU) of a UTF-8 text
// start, then its size: where it may be cut without splitting a character. {0} when empty.
std::vector<std::size_t> characterBoundaries(std::string_view utf8);
// Byte offsets where a line of the text may be broken (ICU line breaking: after a space, a
// hyphen, between ideographs...), from 0 to its size.
std::vector<std::size_t> lineBreaks(std::string_view utf8);
// The columns a terminal gives a scalar: 2 for the East Asian wide and full-width ones, none
// for combining marks and format characters, 1 for every other.
int terminalColumns(char32_t c);

// Unicode White_Space: Zs, Zl, Zp, U+0009 to U+000D and U+0085 (spaces,
// no-break spaces, tabs, line and paragraph breaks).
bool isWhiteSpace(char32_t c);
// Tab and the space separators (Zs): white space that does not break a line.
bool isHorizontalSpace(char32_t c);

using ScalarTest = bool (*)(char32_t);

// The one trimmer: removes the scalars `trim` accepts from both ends
// (by default white space and line breaks).
std::string trimmed(std::string_view utf8, ScalarTest trim = isWhiteSpace);
std::u32string_view trimmed(std::u32string_view scalars, ScalarTest trim = isWhiteSpace);
// Protocol texts that are bytes rather than UTF-8 (HTTP header values, date
// texts): removes the ASCII characters of `set` from both ends.
std::string_view trimmedASCII(std::string_view bytes, std::string_view set);
// Every white-space scalar removed, wherever it stands.
std::string withoutWhiteSpace(std::string_view utf8);

// Full Unicode lowercasing, independent of any locale.
std::string lowercased(std::string_view text);
// A-Z to a-z, every other byte unchanged (schemes, host names, hexadecimal).
std::string asciiLowercased(std::string_view text);
bool equalsIgnoringASCIICase(std::string_view a, std::string_view b);

// Canonical composition (NFC), so that texts compare by canonical equivalence.
std::string composed(std::string_view text);
// Compatibility composition (NFKC): full-width and other compatibility forms folded.
std::u32string compatibilityComposed(std::u32string_view scalars);

// Unicode's confusable skeleton (UTS #39, ICU's spoof checker): texts drawn alike have the
// same skeleton (U+A78F and U+00B7 both give U+00B7). None when ICU's confusable data cannot
// be loaded.
std::optional<std::u32string> confusableSkeleton(std::u32string_view scalars);

// Whether `text` holds `fragment`, comparing canonically equivalent forms alike.
bool containsCanonically(std::string_view text, std::string_view fragment);

}  // namespace aidra::unicodeText
