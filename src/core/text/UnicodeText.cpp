/*
 * Converts between UTF-8 and Unicode scalars, and wraps ICU for validation, repair, character and
 * line boundaries, terminal widths, trimming, case, normalisation and confusable skeletons.
 * Decoding goes through forEachScalar, which turns each ill-formed subsequence into U+FFFD, and
 * encoding goes through append. ICU objects that are costly to make are kept: the confusable
 * checker once per process, and break iterators once per thread. When ICU data is missing,
 * functions fall back to simpler answers: scalar boundaries, line breaks only at the ends, text
 * left unnormalised, or no skeleton.
 */
#include "core/text/UnicodeText.hpp"

#include <unicode/brkiter.h>
#include <unicode/localpointer.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uspoof.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace aidra::unicodeText {

namespace {

icu::UnicodeString fromUTF8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUTF8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

// Calls `each` with every scalar of `text`, U+FFFD for each ill-formed subsequence.
template <class Each>
void forEachScalar(std::string_view text, Each each) {
    // The length is capped because ICU's UTF-8 macros index with int32_t. U8_NEXT_OR_FFFD moves i
    // past one scalar or one ill-formed subsequence.
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT_OR_FFFD(s, i, length, c);
        each(static_cast<char32_t>(c));
    }
}

void append(std::string& out, char32_t c) {
    std::uint8_t buffer[U8_MAX_LENGTH];
    int32_t n = 0;
    UBool error = false;
    // U8_APPEND reports an error for a surrogate or a value above U+10FFFF, and such a scalar is
    // left out, so encode drops it without notice.
    U8_APPEND(buffer, n, U8_MAX_LENGTH, static_cast<UChar32>(c), error);
    if (!error) out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}

// Opened once and kept for the life of the process, so that no thread still cleaning a text
// at exit meets a closed checker; null when ICU's confusable data is missing. Reading
// skeletons from it is safe from any thread.
const USpoofChecker* spoofChecker() {
    // A local static is set up exactly once, even when threads reach it together. On failure,
    // anything opened is closed and null is kept, so later calls do not try again.
    static const USpoofChecker* const checker = []() -> const USpoofChecker* {
        UErrorCode status = U_ZERO_ERROR;
        USpoofChecker* opened = uspoof_open(&status);
        if (U_SUCCESS(status)) return opened;
        if (opened) uspoof_close(opened);
        return nullptr;
    }();
    return checker;
}

bool isAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

enum class Breaks { characters, lines };

// One iterator of each kind per thread: making one costs far more than a use.
icu::BreakIterator* breakIterator(Breaks kind) {
    const auto make = [](Breaks k) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            k == Breaks::characters ? icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status)
                                    : icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) made.reset();
        return made;
    };
    // Each thread builds its own iterators on its first call. An iterator holds the text it was
    // last given, so threads must not share one.
    thread_local std::unique_ptr<icu::BreakIterator> characters = make(Breaks::characters);
    thread_local std::unique_ptr<icu::BreakIterator> lines = make(Breaks::lines);
    return kind == Breaks::characters ? characters.get() : lines.get();
}

// The iterator's boundaries after 0 in the UTF-8 text, as byte offsets; empty without break data.
std::vector<std::size_t> boundaries(Breaks kind, std::string_view text) {
    std::vector<std::size_t> bounds;
    auto* iterator = breakIterator(kind);
    if (!iterator) return bounds;
    UErrorCode status = U_ZERO_ERROR;
    icu::LocalUTextPointer utext(utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
    if (U_SUCCESS(status)) iterator->setText(utext.getAlias(), status);
    if (U_SUCCESS(status)) {
        // first() returns 0, so the offsets start at 0 and end at the text's size. For example,
        // "e" plus U+0301 plus "x" (four bytes) gives {0, 3, 4}.
        for (int32_t at = iterator->first(); at != icu::BreakIterator::DONE; at = iterator->next())
            bounds.push_back(static_cast<std::size_t>(at));
        iterator->setText(icu::UnicodeString());  // drop the reference to the caller's bytes
    }
    // Offsets that do not end at the text's size are discarded, so callers take their fallback.
    if (bounds.empty() || bounds.back() != text.size()) bounds.clear();
    return bounds;
}

// Byte offsets of every scalar, then the end.
std::vector<std::size_t> scalarBoundaries(std::string_view text) {
    std::vector<std::size_t> bounds;
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) bounds.push_back(i);
    bounds.push_back(text.size());
    return bounds;
}

}  // namespace

std::u32string decode(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    forEachScalar(utf8, [&](char32_t c) { out.push_back(c); });
    return out;
}

std::string encode(std::u32string_view scalars) {
    std::string out;
    out.reserve(scalars.size());
    for (char32_t c : scalars) append(out, c);
    return out;
}

std::size_t scalarCount(std::string_view utf8) {
    std::size_t n = 0;
    forEachScalar(utf8, [&](char32_t) { ++n; });
    return n;
}

bool isValidUTF8(std::span<const std::uint8_t> bytes) {
    // Longer input cannot be indexed by ICU's macros, so it is reported as invalid.
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return false;
    const auto* s = bytes.data();
    const auto length = static_cast<int32_t>(bytes.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

bool isValidUTF8(std::string_view text) {
    return isValidUTF8(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string repairedUTF8(std::span<const std::uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Valid input is copied unchanged. Otherwise each ill-formed piece becomes U+FFFD (three
    // bytes), which can make the text longer than its input.
    if (isValidUTF8(bytes)) return std::string(text);
    std::string out;
    out.reserve(bytes.size() + 8);
    forEachScalar(text, [&](char32_t c) { append(out, c); });
    return out;
}

std::vector<std::size_t> characterBoundaries(std::string_view utf8) {
    if (isAscii(utf8)) {  // no combining marks ("\r\n", one character to ICU, counts as two)
        // Every byte is its own boundary: "ab" gives {0, 1, 2}, and "" gives {0}.
        std::vector<std::size_t> bounds(utf8.size() + 1);
        for (std::size_t i = 0; i <= utf8.size(); ++i) bounds[i] = i;
        return bounds;
    }
    auto bounds = boundaries(Breaks::characters, utf8);
    return bounds.empty() ? scalarBoundaries(utf8) : bounds;  // without break data: scalars
}

std::vector<std::size_t> lineBreaks(std::string_view utf8) {
    auto bounds = boundaries(Breaks::lines, utf8);
    if (bounds.empty()) return {0, utf8.size()};  // without break data: nowhere but the ends
    return bounds;
}

// Nonspacing and enclosing marks and format characters take no column, wide and fullwidth scalars
// take two, and all others take one. For example, 'A' is 1, '中' is 2, and U+0301 is 0;
// ambiguous-width scalars count as 1.
int terminalColumns(char32_t c) {
    const auto scalar = static_cast<UChar32>(c);
    const auto type = u_charType(scalar);
    if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_FORMAT_CHAR) return 0;
    const auto width = u_getIntPropertyValue(scalar, UCHAR_EAST_ASIAN_WIDTH);
    return width == U_EA_WIDE || width == U_EA_FULLWIDTH ? 2 : 1;
}

bool isWhiteSpace(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }

// Tab plus the space-separator category (Zs); line breaks are not horizontal space.
bool isHorizontalSpace(char32_t c) { return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR; }

// The result views the argument, so it is only valid while the argument lives. A text that is all
// trimmed gives an empty view.
std::u32string_view trimmed(std::u32string_view scalars, ScalarTest trim) {
    std::size_t begin = 0, end = scalars.size();
    while (begin < end && trim(scalars[begin])) ++begin;
    while (end > begin && trim(scalars[end - 1])) --end;
    return scalars.substr(begin, end - begin);
}

std::string trimmed(std::string_view utf8, ScalarTest trim) {
    const std::u32string scalars = decode(utf8);
    return encode(trimmed(std::u32string_view(scalars), trim));
}

// The result views bytes: trimmedASCII(" a b ", " ") gives "a b", and a text made only of the set
// gives "".
std::string_view trimmedASCII(std::string_view bytes, std::string_view set) {
    const auto first = bytes.find_first_not_of(set);
    if (first == std::string_view::npos) return {};
    return bytes.substr(first, bytes.find_last_not_of(set) - first + 1);
}

std::string withoutWhiteSpace(std::string_view utf8) {
    std::u32string s = decode(utf8);
    std::erase_if(s, isWhiteSpace);
    return encode(s);
}

// The root locale keeps the result independent of the user's language settings.
std::string lowercased(std::string_view text) {
    icu::UnicodeString s = fromUTF8(text);
    s.toLower(icu::Locale::getRoot());
    return toUTF8(s);
}

namespace {
// Only A to Z change; other bytes, including those of multi-byte scalars, pass through as they
// are.
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

std::string asciiLowercased(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = asciiLower(c);
    return out;
}

bool equalsIgnoringASCIICase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

// NFC. When the normalizer cannot be had or fails, the text is returned unchanged.
std::string composed(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::string(text);
    icu::UnicodeString out = nfc->normalize(fromUTF8(text), status);
    if (U_FAILURE(status)) return std::string(text);
    return toUTF8(out);
}

std::u32string compatibilityComposed(std::u32string_view scalars) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status)) return std::u32string(scalars);
    // The scalars go through UTF-8 into ICU, so any scalar that encode cannot write is lost before
    // normalising.
    icu::UnicodeString out = nfkc->normalize(fromUTF8(encode(scalars)), status);
    if (U_FAILURE(status)) return std::u32string(scalars);
    return decode(toUTF8(out));
}

std::optional<std::u32string> confusableSkeleton(std::u32string_view scalars) {
    const USpoofChecker* checker = spoofChecker();
    if (!checker || scalars.size() > INT32_MAX) return std::nullopt;
    const icu::UnicodeString text = icu::UnicodeString::fromUTF32(
        reinterpret_cast<const UChar32*>(scalars.data()), static_cast<int32_t>(scalars.size()));
    icu::UnicodeString skeleton;
    UErrorCode status = U_ZERO_ERROR;
    uspoof_getSkeletonUnicodeString(checker, 0, text, skeleton, &status);
    if (U_FAILURE(status)) return std::nullopt;
    // countChar32 sizes the buffer to the skeleton. toUTF32 returns how many scalars it wrote, and
    // the resize keeps exactly those.
    std::u32string out(static_cast<std::size_t>(skeleton.countChar32()), U'\0');
    status = U_ZERO_ERROR;
    const int32_t n =
        skeleton.toUTF32(reinterpret_cast<UChar32*>(out.data()), static_cast<int32_t>(out.size()), status);
    if (U_FAILURE(status)) return std::nullopt;
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Both sides are compared in NFC, so "e" plus U+0301 inside the text matches a fragment written as
// the single "é", and the other way round.
bool containsCanonically(std::string_view text, std::string_view fragment) {
    return composed(text).find(composed(fragment)) != std::string::npos;
}

}  // namespace aidra::unicodeText
