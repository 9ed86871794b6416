#pragma once
// Test support: tables taken from Unicode's data (ICU's confusables and categories), not
// from the code under test, of what could stand for the middle dot of the four words'
// separator " · " in a name printed beside them.
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uspoof.h>

#include <memory>
#include <string>
#include <vector>

namespace aidra::testing {

// The issue's look-alikes: U+A78F, U+2E33, U+1427, U+2981, U+10101.
inline constexpr char32_t kIssueLookAlikes[] = {0xA78F, 0x2E33, 0x1427, 0x2981, 0x10101};

struct DrawnScalar {
    char32_t scalar;
    std::u32string compatible;  // NFKC
    std::u32string skeleton;    // confusable skeleton of the NFKC form
};

// Every assigned scalar but controls, private use and white space, with its NFKC form and that
// form's skeleton.
inline const std::vector<DrawnScalar>& drawnScalars() {
    static const std::vector<DrawnScalar> all = [] {
        std::vector<DrawnScalar> out;
        UErrorCode status = U_ZERO_ERROR;
        const std::unique_ptr<USpoofChecker, void (*)(USpoofChecker*)> checker(uspoof_open(&status),
                                                                               uspoof_close);
        const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
        if (U_FAILURE(status)) return out;
        auto utf32 = [](const icu::UnicodeString& s) {
            std::u32string r(static_cast<std::size_t>(s.countChar32()), U'\0');
            UErrorCode e = U_ZERO_ERROR;
            r.resize(static_cast<std::size_t>(
                s.toUTF32(reinterpret_cast<UChar32*>(r.data()), static_cast<int32_t>(r.size()), e)));
            return r;
        };
        for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
            const auto type = u_charType(c);
            if (type == U_UNASSIGNED || type == U_SURROGATE || type == U_PRIVATE_USE_CHAR ||
                type == U_CONTROL_CHAR || type == U_FORMAT_CHAR || u_isUWhiteSpace(c))
                continue;
            UErrorCode e = U_ZERO_ERROR;
            const icu::UnicodeString compatible = nfkc->normalize(icu::UnicodeString(c), e);
            icu::UnicodeString skeleton;
            uspoof_getSkeletonUnicodeString(checker.get(), 0, compatible, skeleton, &e);
            if (U_FAILURE(e)) continue;
            out.push_back({static_cast<char32_t>(c), utf32(compatible), utf32(skeleton)});
        }
        return out;
    }();
    return all;
}

inline bool isLetterOrNumber(char32_t c) {
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

// Every scalar that could stand for the separator: its NFKC form holds no letter or number
// (punctuation, symbols and marks: U+00B7, U+2E33, U+2981, U+10101, full stops, dashes...), or
// its skeleton is a single punctuation mark (letters drawn as one: U+A78F, U+1427, U+02BC).
inline std::vector<char32_t> drawnAsPunctuation() {
    std::vector<char32_t> out;
    for (const auto& d : drawnScalars()) {
        bool letter = false;
        for (char32_t c : d.compatible) letter |= isLetterOrNumber(c);
        const bool punctuation =
            d.skeleton.size() == 1 && (U_GET_GC_MASK(static_cast<UChar32>(d.skeleton[0])) & U_GC_P_MASK) != 0;
        if (!letter || punctuation) out.push_back(d.scalar);
    }
    return out;
}

// Every scalar whose skeleton is the middle dot alone (U+00B7, U+0387, U+1427, U+2022,
// U+A78F, U+10101...), or holds it (letters drawn with a middle dot, such as U+0140).
inline std::vector<char32_t> middleDotLookAlikes(bool alone) {
    std::vector<char32_t> out;
    for (const auto& d : drawnScalars())
        if (alone ? d.skeleton == U"\u00B7" : d.skeleton.find(U'\u00B7') != std::u32string::npos)
            out.push_back(d.scalar);
    return out;
}

}  // namespace aidra::testing
