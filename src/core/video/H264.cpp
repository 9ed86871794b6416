/*
 * Handles H.264 parameter sets and avcC records. It builds an avcC from SPS and PPS lists, parses
 * one back with bounds checks, checks length-prefixed NAL data and forms codec strings.
 * decoderConfiguration ties these together for the encoder: it prefers a record the encoder
 * carried and otherwise builds one from the first set as the SPS and the rest as PPS.
 */
#include "core/video/H264.hpp"

#include <cstdio>
#include <limits>

#include "core/proto/BE.hpp"
#include "core/video/EncoderError.hpp"
#include "core/video/VideoDecoderConfigError.hpp"

namespace aidra::H264 {

namespace {

// Each set is written after a 16-bit length, so 65535 bytes is the largest size that can be
// stored.
constexpr std::size_t maxParameterSetBytes = std::numeric_limits<std::uint16_t>::max();

// Callers check set sizes first; the cast would cut longer lengths.
void appendSets(Bytes& out, const std::vector<Bytes>& sets) {
    for (const Bytes& set : sets) {
        BE::append(out, BE::u16(static_cast<std::uint16_t>(set.size())));
        out.insert(out.end(), set.begin(), set.end());
    }
}

// Reads `count` sets from `offset`, each a 16-bit length and that many bytes.
std::vector<Bytes> readParameterSets(ByteView record, std::size_t& offset, std::size_t count) {
    std::vector<Bytes> sets;
    sets.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Every check compares the remaining bytes to the needed count, so offset never passes the
        // record's end and the subtraction cannot wrap.
        if (record.size() - offset < 2) throw VideoDecoderConfigError::unreadableAVCC();
        const std::size_t length = BE::readU16(record, offset);
        offset += 2;
        // A zero-length set is refused as well as a truncated one.
        if (length == 0 || record.size() - offset < length) throw VideoDecoderConfigError::unreadableAVCC();
        sets.emplace_back(record.begin() + static_cast<std::ptrdiff_t>(offset),
                          record.begin() + static_cast<std::ptrdiff_t>(offset + length));
        offset += length;
    }
    return sets;
}

}  // namespace

// The data must consist of whole units only, and none may have length 0. With a size of 4, the
// bytes 00 00 00 02 AA BB form one unit and are valid; empty data or trailing bytes make the data
// invalid.
bool isValidLengthPrefixed(ByteView data, int lengthSize) {
    if (lengthSize < 1 || lengthSize > 4) return false;
    const auto size = static_cast<std::size_t>(lengthSize);
    std::size_t offset = 0;
    std::size_t units = 0;
    while (offset < data.size()) {
        if (data.size() - offset < size) return false;
        std::size_t length = 0;
        for (std::size_t k = 0; k < size; ++k) length = (length << 8) | data[offset + k];
        if (length == 0) return false;
        offset += size;
        if (data.size() - offset < length) return false;
        offset += length;
        ++units;
    }
    return units > 0;
}

std::optional<Bytes> avcC(const std::vector<Bytes>& sps, const std::vector<Bytes>& pps, int nalLengthSize) {
    // The first SPS supplies bytes 1 to 3 for the header. The SPS count must fit in 5 bits, hence
    // at most 31, and the PPS count in one byte.
    if (sps.empty() || sps.size() > 31 || sps.front().size() < 4) return std::nullopt;
    if (nalLengthSize < 1 || nalLengthSize > 4 || pps.size() > 255) return std::nullopt;
    // Seven fixed bytes: the version, three bytes copied from the SPS, the length byte, the SPS
    // count and the PPS count.
    std::size_t total = 7;
    for (const auto* sets : {&sps, &pps}) {
        for (const Bytes& set : *sets) {
            // A longer set cannot be told in the 16-bit length field.
            if (set.size() > maxParameterSetBytes) return std::nullopt;
            total += 2 + set.size();
        }
    }
    Bytes out;
    out.reserve(total);
    out.push_back(1);
    out.insert(out.end(), sps.front().begin() + 1, sps.front().begin() + 4);
    // The upper six bits are set, and the low two hold size − 1, so a size of 4 gives 0xFF.
    out.push_back(static_cast<std::uint8_t>(0xFC | (nalLengthSize - 1)));
    // The top three bits are set, above the 5-bit count, so one SPS gives 0xE1.
    out.push_back(static_cast<std::uint8_t>(0xE0 | sps.size()));
    appendSets(out, sps);
    out.push_back(static_cast<std::uint8_t>(pps.size()));
    appendSets(out, pps);
    return out;
}

// Reads bytes 1 to 3 of either an avcC or an SPS, which both hold the same values there. For
// example, the bytes 64 00 1F give "avc1.64001F".
std::optional<std::string> codecString(ByteView avcCOrSps) {
    if (avcCOrSps.size() < 4) return std::nullopt;
    char text[16];
    std::snprintf(text, sizeof text, "avc1.%02X%02X%02X", avcCOrSps[1], avcCOrSps[2], avcCOrSps[3]);
    return std::string(text);
}

ParameterSets parseAvcC(ByteView record) {
    // A record of 6 bytes or fewer, or one whose first byte is not 1, is refused.
    if (record.size() <= 6 || record[0] != 1) throw VideoDecoderConfigError::unreadableAVCC();
    // The length size is the low two bits of byte 4 plus 1, so 0xFF gives 4.
    const int lengthSize = (record[4] & 3) + 1;
    if (lengthSize != streamLengthSize) throw VideoDecoderConfigError::unsupportedNALLength(lengthSize);
    std::size_t offset = 6;
    ParameterSets sets;
    sets.sps = readParameterSets(record, offset, record[5] & 0x1F);
    // One byte must remain for the PPS count after the SPS list.
    if (offset >= record.size()) throw VideoDecoderConfigError::unreadableAVCC();
    const std::size_t ppsCount = record[offset++];
    sets.pps = readParameterSets(record, offset, ppsCount);
    // A record with no SPS or no PPS is refused even if it is otherwise well formed.
    if (sets.sps.empty() || sets.pps.empty()) throw VideoDecoderConfigError::unreadableAVCC();
    return sets;
}

StreamDescription decoderConfiguration(int nalLengthSize, const std::vector<Bytes>& parameterSets,
                                       const std::optional<Bytes>& carriedAvcC) {
    if (nalLengthSize != streamLengthSize) throw EncoderError::unsupportedNALLengthSize(nalLengthSize);
    if (parameterSets.empty()) throw EncoderError::avccUnavailable();
    // The codec string always comes from the first parameter set, even when a carried record is
    // returned.
    auto codec = codecString(parameterSets.front());
    // A non-empty carried record is returned as it is, without checking it against the parameter
    // sets.
    if (carriedAvcC && !carriedAvcC->empty()) return {*carriedAvcC, std::move(codec)};
    auto record = avcC({parameterSets.front()}, {parameterSets.begin() + 1, parameterSets.end()}, streamLengthSize);
    if (!record) throw EncoderError::avccUnavailable();
    return {std::move(*record), std::move(codec)};
}

}  // namespace aidra::H264
