/*
 * Holds a byte of bit flags, typed by a tag so that sets with different tags are distinct types.
 * Named flags are constants declared by the users of the template. Every operation works on the
 * raw byte, so unnamed bits pass through encoding and decoding unchanged.
 */
#pragma once
#include <cstdint>
#include <initializer_list>

namespace aidra {

// A set of bit flags in one byte. Bits without a name are kept as they come.
template <class Tag>
struct OptionSet {
    std::uint8_t rawValue = 0;

    constexpr OptionSet() = default;
    constexpr explicit OptionSet(std::uint8_t raw) : rawValue(raw) {}
    constexpr OptionSet(std::initializer_list<OptionSet> members) {
        for (OptionSet m : members) rawValue |= m.rawValue;
    }

    constexpr bool isEmpty() const { return rawValue == 0; }
    // True when every bit of other is set here; an empty other is contained in any set.
    constexpr bool contains(OptionSet other) const { return (rawValue & other.rawValue) == other.rawValue; }
    // True when no bit lies outside of. For example, 0b0101 against 0b0111 leaves 0b0000, so it is
    // a subset.
    constexpr bool isSubset(OptionSet of) const { return (rawValue & ~of.rawValue) == 0; }
    constexpr bool isSuperset(OptionSet of) const { return of.isSubset(*this); }
    constexpr void insert(OptionSet other) { rawValue |= other.rawValue; }
    // ~ promotes to int, so the result is cast back to one byte.
    constexpr void remove(OptionSet other) { rawValue &= static_cast<std::uint8_t>(~other.rawValue); }

    friend constexpr OptionSet operator|(OptionSet a, OptionSet b) { return OptionSet(a.rawValue | b.rawValue); }
    friend constexpr OptionSet operator&(OptionSet a, OptionSet b) { return OptionSet(a.rawValue & b.rawValue); }
    friend constexpr OptionSet operator^(OptionSet a, OptionSet b) { return OptionSet(a.rawValue ^ b.rawValue); }
    friend constexpr OptionSet operator-(OptionSet a, OptionSet b) {
        return OptionSet(static_cast<std::uint8_t>(a.rawValue & ~b.rawValue));
    }
    friend constexpr bool operator==(OptionSet, OptionSet) = default;
};

}  // namespace aidra
