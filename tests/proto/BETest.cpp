/*
 * Checks the BE big-endian helpers: three appended widths must lay out bytes 1 to 14 in order,
 * reads at offsets 0, 2 and 6 must recover each value, and the 64-bit maximum must survive.
 */
#include <gtest/gtest.h>

#include "core/proto/BE.hpp"

namespace aidra {

TEST(BE, WritesMostSignificantByteFirstAndReadsBack) {
    Bytes b;
    BE::append(b, BE::u16(0x0102));
    BE::append(b, BE::u32(0x03040506));
    BE::append(b, BE::u64(0x0708090A0B0C0D0EULL));
    EXPECT_EQ(b, (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
    EXPECT_EQ(BE::readU16(b, 0), 0x0102);
    EXPECT_EQ(BE::readU32(b, 2), 0x03040506u);
    EXPECT_EQ(BE::readU64(b, 6), 0x0708090A0B0C0D0EULL);
    Bytes max;
    BE::append(max, BE::u64(UINT64_MAX));
    EXPECT_EQ(BE::readU64(max, 0), UINT64_MAX);
}

}  // namespace aidra
