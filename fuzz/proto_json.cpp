// The generic JSON record reader: any input decodes or throws ProtoJSONError, and a
// decoded record survives encoding and decoding unchanged.
// fuzz-link: aidra_core_proto
#include <cstdlib>

#include "FuzzRecord.hpp"

using namespace aidra;

namespace {

// Any error the reader raises for a missing id, a wrong kind or an out-of-range port must be a
// ProtoJSONError with a description, or decodeRecord stops the run.
struct Item {
    std::int64_t id = 0;
    std::optional<std::string> label;
    std::optional<std::vector<std::uint16_t>> ports;

    static Item readJSON(const JSONReader& r) {
        return {r.get<std::int64_t>("id"), r.getOptional<std::string>("label"),
                r.getOptional<std::vector<std::uint16_t>>("ports")};
    }
    // Keys must match those readJSON reads; a key renamed on one side alone makes checkRoundTrip
    // see a different record and abort.
    void writeJSON(JSONWriter& w) const { w.put("id", id).put("label", label).put("ports", ports); }
    // The defaulted comparison also compares optional emptiness, so an absent label and an empty
    // label are different records.
    friend bool operator==(const Item&, const Item&) = default;
};

// Covers each value kind the reader handles: string, bool, double, 64-bit unsigned, 8-bit signed,
// an array of records and a nested record.
struct Record {
    std::string text;
    std::optional<bool> flag;
    std::optional<double> number;
    std::optional<std::uint64_t> big;
    std::optional<std::int8_t> tiny;
    std::optional<std::vector<Item>> items;
    std::optional<Item> item;

    // Aggregate initialisation fills members in declaration order, so these arguments must stay in
    // the same order as the fields.
    static Record readJSON(const JSONReader& r) {
        return {r.get<std::string>("t"),
                r.getOptional<bool>("f"),
                r.getOptional<double>("n"),
                r.getOptional<std::uint64_t>("u"),
                r.getOptional<std::int8_t>("i"),
                r.getOptional<std::vector<Item>>("a"),
                r.getOptional<Item>("o")};
    }
    void writeJSON(JSONWriter& w) const {
        w.put("t", text).put("f", flag).put("n", number).put("u", big).put("i", tiny).put("a", items).put("o", item);
    }
    friend bool operator==(const Record&, const Record&) = default;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Only a record that decodes is written and read back.
    if (const auto record = fuzz::decodeRecord<Record>(data, size)) fuzz::checkRoundTrip(*record);
    return 0;
}
