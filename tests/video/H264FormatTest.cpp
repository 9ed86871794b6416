/*
 * Checks the H264 helpers in isolation: the validity test for length-prefixed NAL buffers,
 * building and parsing the avcC decoder record, the codec string, decoderConfiguration for an
 * encoder's format, and the text of each error. kSps, kPps and kRecord form one matching triple.
 * kRecord is what avcC must build from the two sets with 4-byte lengths, and what parseAvcC must
 * read back into them. Failures are checked by comparing the thrown error value, not just its
 * type.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/video/EncoderError.hpp"
#include "core/video/H264.hpp"
#include "core/video/VideoDecoderConfigError.hpp"

namespace aidra {
namespace {

// Appends b to the copy a, so that cases can build cut records followed by extra bytes.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Bytes kSps{0x67, 0x4D, 0x00, 0x28, 0xAA, 0xBB};
const Bytes kPps{0x68, 0xEE, 0x3C, 0x80};
// A six-byte header, then a 2-byte length and the sequence set, then a count, a 2-byte length and
// the picture set.
const Bytes kRecord{0x01, 0x4D, 0x00, 0x28, 0xFF, 0xE1, 0x00, 0x06, 0x67, 0x4D, 0x00,
                    0x28, 0xAA, 0xBB, 0x01, 0x00, 0x04, 0x68, 0xEE, 0x3C, 0x80};

TEST(H264LengthPrefix, ValidityTable) {
    struct Case {
        Bytes data;
        int lengthSize;
        bool valid;
    };
    // A buffer is valid only as a chain of lengthSize-byte big-endian lengths, each nonzero and
    // followed by that many bytes, ending exactly at the buffer's end; sizes outside 1 to 4 are
    // refused. With size 2, {0,1,9,0,2,0x65,0x88} reads a length of 1 and one byte, then a length
    // of 2 and two bytes, and ends, so it is valid.
    const std::vector<Case> cases{
        {{0, 0, 0, 2, 0x65, 0x88}, 4, true},
        {{}, 4, false},
        {{0, 0, 0, 0}, 4, false},
        {{0, 0, 0, 5, 0x65, 0x88}, 4, false},
        {{0, 0, 0, 2, 0x65, 0x88, 0}, 4, false},
        {{0, 0, 0, 2, 0x65, 0x88, 0, 0, 0, 1, 0x09}, 4, true},
        {{0, 1, 9, 0, 2, 0x65, 0x88}, 2, true},
        {{0, 1}, 2, false},
        {{1, 0x65}, 1, true},
        {{0, 0, 2, 0x65, 0x88}, 3, true},
        {{0, 0, 0, 2, 0x65, 0x88}, 0, false},
        {{0, 0, 0, 2, 0x65, 0x88}, 5, false},
        {{0, 0, 0, 2, 0x65, 0x88}, -1, false},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x65}, 4, false},  // a length past any buffer does not wrap
    };
    for (const auto& c : cases) {
        EXPECT_EQ(H264::isValidLengthPrefixed(c.data, c.lengthSize), c.valid)
            << "case of " << c.data.size() << " bytes, length size " << c.lengthSize;
    }
}

TEST(H264AvcC, BuildsTheRecordByteForByteAndParsesItBack) {
    const auto record = H264::avcC({kSps}, {kPps}, 4);
    ASSERT_TRUE(record);
    EXPECT_EQ(*record, kRecord);
    EXPECT_EQ(H264::parseAvcC(*record), (H264::ParameterSets{{kSps}, {kPps}}));

    // No picture parameter set: the record ends with a count of 0.
    const auto bare = H264::avcC({kSps}, {}, 4);
    ASSERT_TRUE(bare);
    // With no picture set, the record closes with its picture count of 0: 6 header bytes, 2 length
    // bytes, the 6-byte sequence set and the count make 15.
    EXPECT_EQ(bare->back(), 0);
    EXPECT_EQ(bare->size(), 6u + 2 + kSps.size() + 1);

    // Length size 1 and several sets of each kind, in the order given.
    const auto many = H264::avcC({kSps, {0x67, 1, 2, 3}}, {kPps, {0x68, 1}}, 1);
    ASSERT_TRUE(many);
    // Byte 4 keeps the length size minus one, and byte 5 keeps the sequence-set count, each in its
    // low bits: 0xFC for size 1, 0xE2 for two sets.
    EXPECT_EQ((*many)[4], 0xFC);
    EXPECT_EQ((*many)[5], 0xE2);
}

TEST(H264AvcC, RefusesWhatTheRecordCannotHold) {
    const Bytes big(65'536, 0x67);
    struct Case {
        const char* name;
        std::vector<Bytes> sps, pps;
        int lengthSize;
    };
    // The limits come from the record's fields: one to 31 sequence sets, at most 255 picture sets,
    // a first sequence set long enough to supply bytes 1 to 3, a length size from 1 to 4, and each
    // set within a 16-bit length.
    const std::vector<Case> cases{
        {"no sequence parameter set", {}, {kPps}, 4},
        {"32 sequence parameter sets", std::vector<Bytes>(32, kSps), {kPps}, 4},
        {"256 picture parameter sets", {kSps}, std::vector<Bytes>(256, kPps), 4},
        {"first sequence parameter set of 3 bytes", {{0x67, 0x4D, 0x00}}, {kPps}, 4},
        {"length size 0", {kSps}, {kPps}, 0},
        {"length size 5", {kSps}, {kPps}, 5},
        {"sequence parameter set over 65,535 bytes", {big}, {kPps}, 4},
        {"picture parameter set over 65,535 bytes", {kSps}, {kPps, big}, 4},
    };
    for (const auto& c : cases) EXPECT_FALSE(H264::avcC(c.sps, c.pps, c.lengthSize)) << c.name;

    // The largest set the length field can tell is kept whole.
    const Bytes largest(65'535, 0x68);
    const auto record = H264::avcC({kSps}, {largest}, 4);
    ASSERT_TRUE(record);
    EXPECT_EQ(H264::parseAvcC(*record).pps.front().size(), 65'535u);
}

TEST(H264AvcC, CodecStringFromBytesOneToThree) {
    EXPECT_EQ(H264::codecString(Bytes{0x67, 0x4D, 0x00, 0x28}), "avc1.4D0028");
    // The record's bytes 1 to 3 copy those of its first sequence set, so both inputs give the same
    // string.
    EXPECT_EQ(H264::codecString(kRecord), "avc1.4D0028");
    EXPECT_EQ(H264::codecString(Bytes{0x67, 0x64, 0xC0, 0x1F, 0x00}), "avc1.64C01F");
    // Three bytes lack byte 3, so no string is produced.
    EXPECT_EQ(H264::codecString(Bytes{0x67, 0x4D, 0x00}), std::nullopt);
}

TEST(H264AvcC, ParsingRefusesMalformedRecords) {
    using E = VideoDecoderConfigError;
    // Copies kRecord with a single byte replaced, to break one field at a time.
    auto withByte = [](std::size_t at, std::uint8_t value) {
        Bytes b = kRecord;
        b[at] = value;
        return b;
    };
    struct Case {
        const char* name;
        Bytes record;
        E error;
    };
    // Only the length-size case has its own error. Every other malformed layout is unreadableAVCC,
    // from a bare 6-byte header to a set of length 0, a set running past the end or a record
    // missing its picture sets.
    const std::vector<Case> cases{
        {"NAL length of 2 bytes", withByte(4, 0xFD), E::unsupportedNALLength(2)},
        {"exactly 6 bytes", Bytes(kRecord.begin(), kRecord.begin() + 6), E::unreadableAVCC()},
        {"version 0", withByte(0, 0), E::unreadableAVCC()},
        {"set of length 0", withByte(7, 0), E::unreadableAVCC()},
        {"set past the end", withByte(7, 0x40), E::unreadableAVCC()},
        {"ends right after the sequence parameter sets", Bytes(kRecord.begin(), kRecord.begin() + 14),
         E::unreadableAVCC()},
        {"zero picture parameter sets", Bytes(kRecord.begin(), kRecord.begin() + 14) + Bytes{0}, E::unreadableAVCC()},
        {"zero sequence parameter sets", withByte(5, 0xE0), E::unreadableAVCC()},
        {"picture parameter set cut short", Bytes(kRecord.begin(), kRecord.end() - 1), E::unreadableAVCC()},
    };
    for (const auto& c : cases) {
        try {
            H264::parseAvcC(c.record);
            ADD_FAILURE() << c.name << ": parsed";
        } catch (const E& e) {
            EXPECT_EQ(e, c.error) << c.name;
        }
    }
    // Bytes after the last picture parameter set are ignored.
    EXPECT_EQ(H264::parseAvcC(kRecord + Bytes{0xFD, 0xF8, 0xF8, 0}), (H264::ParameterSets{{kSps}, {kPps}}));
}

TEST(H264AvcC, DecoderConfigurationOfAnEncoderFormat) {
    // Both sets go in one list with no carried record, so the record is built from them and
    // matches kRecord.
    const auto built = H264::decoderConfiguration(4, {kSps, kPps}, std::nullopt);
    EXPECT_EQ(built.avcC, kRecord);
    EXPECT_EQ(built.codecString, "avc1.4D0028");
    // An empty carried record is rebuilt; a non-empty one is taken unchanged.
    EXPECT_EQ(H264::decoderConfiguration(4, {kSps, kPps}, Bytes{}).avcC, kRecord);
    EXPECT_EQ(H264::decoderConfiguration(4, {kSps, kPps}, Bytes{1, 2, 3}).avcC, (Bytes{1, 2, 3}));

    // Returns the EncoderError that the call throws, or nothing when it returns normally.
    auto errorOf = [](int size, const std::vector<Bytes>& sets) -> std::optional<EncoderError> {
        try {
            H264::decoderConfiguration(size, sets, std::nullopt);
        } catch (const EncoderError& e) {
            return e;
        }
        return std::nullopt;
    };
    const auto two = errorOf(2, {kSps, kPps});
    ASSERT_TRUE(two);
    EXPECT_EQ(*two, EncoderError::unsupportedNALLengthSize(2));
    EXPECT_EQ(two->description(), "préfixe de longueur NAL de 2 octets : le protocole en attend 4");
    // No sets at all, or a sequence set too short for the record, both give avccUnavailable.
    EXPECT_EQ(errorOf(4, {}), EncoderError::avccUnavailable());
    EXPECT_EQ(errorOf(4, {{0x67, 0x4D, 0x00}, kPps}), EncoderError::avccUnavailable());
}

// Each description is fixed French text that carries the numeric status or dimensions the error
// was made with.
TEST(H264Errors, FrenchDescriptions) {
    EXPECT_EQ(EncoderError::sessionCreation(-12902).description(), "création de la session VideoToolbox refusée (-12902)");
    EXPECT_EQ(EncoderError::encodeFailed(-1).description(), "encodage en échec (-1)");
    EXPECT_EQ(EncoderError::noFormatDescription().description(), "échantillon sans description de format");
    EXPECT_EQ(EncoderError::avccUnavailable().description(), "boîte avcC introuvable");
    EXPECT_EQ(VideoDecoderConfigError::unsupportedNALLength(2).description(), "longueur de NAL sur 2 octets (4 attendus)");
    EXPECT_EQ(VideoDecoderConfigError::dimensions(0, 16385).description(), "dimensions refusées (0×16385)");
    EXPECT_EQ(VideoDecoderConfigError::formatDescription(-5).description(), "description de format refusée (OSStatus -5)");
    EXPECT_EQ(VideoDecoderConfigError::session(-12911).description(), "décodeur refusé par le système (OSStatus -12911)");
    EXPECT_EQ(VideoDecoderConfigError::unreadableAVCC().description(), "boîte avcC illisible");
}

}  // namespace
}  // namespace aidra
