/*
 * Tests the ProtoJSON coder through two sample records whose readJSON and writeJSON name each
 * field. kValid is a complete record, and with() derives variants that replace or erase one key,
 * so each failing case changes exactly one thing. The tests pin which values each field type
 * accepts, the key path and reason in ProtoJSONError, and survival of deep nesting under unknown
 * keys. They also fix the encoded key order and the refusal of non-finite numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/proto/ProtoJSON.hpp"

namespace aidra {
namespace {

// Nested record used for the array and optional fields; label may be absent, as in the first item
// of kValid.
struct Inner {
    std::int64_t id = 0;
    std::optional<std::string> label;

    static Inner readJSON(const JSONReader& r) { return {r.get<std::int64_t>("id"), r.getOptional<std::string>("label")}; }
    void writeJSON(JSONWriter& w) const { w.put("id", id).put("label", label); }
    friend bool operator==(const Inner&, const Inner&) = default;
};

// One field of each kind the coder supports.
struct Sample {
    std::string path;
    std::int64_t count = 0;
    bool enabled = false;
    double ratio = 0;
    std::uint8_t small = 0;
    std::vector<Inner> items;
    std::optional<Inner> extra;
    std::optional<double> level;

    // Braced initialisation evaluates these reads left to right, so fields are read in declaration
    // order and the first failing read throws.
    static Sample readJSON(const JSONReader& r) {
        return {r.get<std::string>("path"),       r.get<std::int64_t>("count"),  r.get<bool>("enabled"),
                r.get<double>("ratio"),           r.get<std::uint8_t>("small"),  r.get<std::vector<Inner>>("items"),
                r.getOptional<Inner>("extra"),    r.getOptional<double>("level")};
    }
    void writeJSON(JSONWriter& w) const {
        w.put("path", path).put("count", count).put("enabled", enabled).put("ratio", ratio).put("small", small);
        w.put("items", items).put("extra", extra).put("level", level);
    }
    friend bool operator==(const Sample&, const Sample&) = default;
};

// count holds the int64 minimum and small the uint8 maximum, so both range ends are accepted.
// extra and level are absent, and the unknown key carries nested content that must be skipped.
const char* kValid =
    R"({"path":"/ws/agent","count":-9223372036854775808,"enabled":true,"ratio":1,"small":255,)"
    R"("items":[{"id":1},{"id":2,"label":"é"}],"unknown":{"deep":[1,2,3]}})";

Sample decodeText(std::string_view text) { return ProtoJSON::decode<Sample>(bytesOf(text)); }

// Replaces the value of one key in the valid document (or removes it when value is empty).
std::string with(const std::string& key, const std::string& value) {
    // ordered_json keeps the document's key order, so the dumped variant differs from kValid only
    // at the changed key.
    nlohmann::ordered_json j = nlohmann::ordered_json::parse(kValid);
    if (value.empty()) j.erase(key);
    else j[key] = nlohmann::ordered_json::parse(value);
    return j.dump();
}

TEST(ProtoJSON, ReadsAValidRecordAndIgnoresUnknownKeys) {
    const Sample s = decodeText(kValid);
    EXPECT_EQ(s.path, "/ws/agent");
    EXPECT_EQ(s.count, std::numeric_limits<std::int64_t>::min());
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(s.ratio, 1.0);
    EXPECT_EQ(s.small, 255);
    EXPECT_EQ(s.items, (std::vector<Inner>{{1, std::nullopt}, {2, "é"}}));
    EXPECT_EQ(s.extra, std::nullopt);
    EXPECT_EQ(s.level, std::nullopt);
}

TEST(ProtoJSON, RefusesAbsentNullAndMistypedFields) {
    using R = ProtoJSONError::Reason;
    struct Case {
        std::string text;
        std::string key;
        R reason;
    };
    // Mistyped covers wrong JSON kinds and numbers the field cannot hold: 2^63 and -2^63-1 fall
    // outside int64, 1.5 is not integral, and 256 and -1 fall outside uint8. Errors in arrays and
    // nested objects carry paths such as items[1].id. A non-object document is mistyped with an
    // empty key. Trailing data, invalid UTF-8, a lone surrogate escape, an overflowing exponent or
    // a comment is corrupted instead.
    const Case cases[] = {
        {with("path", ""), "path", R::missing},
        {with("path", "null"), "path", R::null},
        {with("path", "5"), "path", R::mistyped},
        {with("path", "[\"a\"]"), "path", R::mistyped},
        {with("count", "\"1\""), "count", R::mistyped},
        {with("count", "true"), "count", R::mistyped},
        {with("count", "1.5"), "count", R::mistyped},
        {with("count", "9223372036854775808"), "count", R::mistyped},
        {with("count", "1e19"), "count", R::mistyped},
        {with("count", "-9223372036854775809"), "count", R::mistyped},
        {with("enabled", "1"), "enabled", R::mistyped},
        {with("enabled", "\"true\""), "enabled", R::mistyped},
        {with("ratio", "false"), "ratio", R::mistyped},
        {with("ratio", "\"1\""), "ratio", R::mistyped},
        {with("small", "256"), "small", R::mistyped},
        {with("small", "-1"), "small", R::mistyped},
        {with("items", "{}"), "items", R::mistyped},
        {with("items", "[null]"), "items[0]", R::null},
        {with("items", "[{\"id\":1},{\"id\":\"2\"}]"), "items[1].id", R::mistyped},
        {with("items", "[{\"id\":1},{}]"), "items[1].id", R::missing},
        {with("items", "[3]"), "items[0]", R::mistyped},
        {with("extra", "[]"), "extra", R::mistyped},
        {with("extra", "{\"id\":1,\"label\":7}"), "extra.label", R::mistyped},
        {with("level", "\"high\""), "level", R::mistyped},
        {"[]", "", R::mistyped},
        {"\"text\"", "", R::mistyped},
        {"", "", R::corrupted},
        {"{", "", R::corrupted},
        {std::string(kValid) + " {}", "", R::corrupted},
        {"{\"path\":\"\xFF\"}", "", R::corrupted},
        {"{\"path\":\"\\ud800\"}", "", R::corrupted},
        {"{\"count\":1e400}", "", R::corrupted},
        {"{/*c*/}", "", R::corrupted},
    };
    // Decoding must throw, so a normal return counts as a failure; the description is printed when
    // the reason is wrong.
    for (const auto& c : cases) {
        try {
            decodeText(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const ProtoJSONError& e) {
            EXPECT_EQ(e.key(), c.key) << c.text;
            EXPECT_EQ(e.reason(), c.reason) << c.text << " -> " << e.description();
        }
    }
}

TEST(ProtoJSON, DeepNestingUnderAnUnknownKeyIsNoCrash) {
    const std::size_t depth = 100000;  // far beyond what a recursive walk survives
    const std::string deep = std::string(depth, '[') + std::string(depth, ']');
    std::string text = kValid;
    // Inserting after the opening brace puts the deep array under an unknown key ahead of the real
    // fields, which must still decode.
    text.insert(1, R"("deep":)" + deep + ",");
    EXPECT_EQ(decodeText(text).count, std::numeric_limits<std::int64_t>::min());
    // Unclosed deep nesting under a known key must surface as a ProtoJSONError.
    text = R"({"path":)" + std::string(depth, '[');
    EXPECT_THROW(decodeText(text), ProtoJSONError);
}

TEST(ProtoJSON, OptionalNullReadsAsNoneAndIntegralFloatsAsIntegers) {
    const Sample s = decodeText(with("extra", "null"));
    EXPECT_EQ(s.extra, std::nullopt);
    // Integer fields accept floats with no fractional part: 2.0 gives 2, -1e3 gives -1000, and
    // 255.0 fits uint8. A double field takes a 64-bit integer literal.
    EXPECT_EQ(decodeText(with("count", "2.0")).count, 2);
    EXPECT_EQ(decodeText(with("count", "-1e3")).count, -1000);
    EXPECT_EQ(decodeText(with("small", "255.0")).small, 255);
    EXPECT_EQ(decodeText(with("ratio", "18446744073709551615")).ratio, 18446744073709551615.0);
    EXPECT_EQ(decodeText(with("level", "0.25")).level, 0.25);
}

TEST(ProtoJSON, WritesKeysInOrderLeavesOutNoneAndKeepsSlashesAndUTF8) {
    // extra and level are nullopt, so the expected text has no keys for them; slashes and
    // non-ASCII letters stay unescaped.
    Sample s{"/ws/agent", 42, false, 0.5, 7, {{1, "ü/é"}}, std::nullopt, std::nullopt};
    EXPECT_EQ(stringOf(ProtoJSON::encode(s)),
              R"({"path":"/ws/agent","count":42,"enabled":false,"ratio":0.5,"small":7,"items":[{"id":1,"label":"ü/é"}]})");
    s.extra = Inner{3, std::nullopt};
    s.level = -1.0;
    EXPECT_EQ(ProtoJSON::decode<Sample>(ProtoJSON::encode(s)), s);
}

TEST(ProtoJSON, NonFiniteNumbersFailTheEncoding) {
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        Sample s;
        s.level = bad;
        try {
            ProtoJSON::encode(s);
            ADD_FAILURE() << bad;
        } catch (const ProtoJSONError& e) {
            EXPECT_EQ(e.reason(), ProtoJSONError::Reason::notFinite);
            EXPECT_EQ(e.key(), "level");
        }
    }
    Sample nested;
    nested.items = {Inner{}};
    nested.ratio = std::numeric_limits<double>::infinity();
    // A non-finite value still fails the encoding when it sits beside a filled array.
    EXPECT_THROW(ProtoJSON::encode(nested), ProtoJSONError);
}

TEST(ProtoJSON, InvalidUTF8TextIsRepairedOnWriting) {
    Sample s;
    s.path = "a\xFF" "b";
    const Sample back = ProtoJSON::decode<Sample>(ProtoJSON::encode(s));
    // The byte 0xFF comes back as the three UTF-8 bytes of U+FFFD, so the encoded document stays
    // valid and decodes.
    EXPECT_EQ(back.path, "a\xEF\xBF\xBD" "b");
}

TEST(ProtoJSONError, DescriptionsNameTheField) {
    using R = ProtoJSONError::Reason;
    // An empty key switches the wording from a field to the whole document. The optional third
    // argument supplies the parenthesised or trailing detail.
    EXPECT_EQ(ProtoJSONError("provider.name", R::missing).description(), "champ « provider.name » absent");
    EXPECT_EQ(ProtoJSONError("a", R::null).description(), "champ « a » nul");
    EXPECT_EQ(ProtoJSONError("a", R::mistyped, "texte").description(), "champ « a » de type inattendu (texte attendu)");
    EXPECT_EQ(ProtoJSONError("", R::mistyped, "objet").description(), "document JSON de type inattendu (objet attendu)");
    EXPECT_EQ(ProtoJSONError("a", R::notFinite).description(), "champ « a » : nombre non fini");
    EXPECT_EQ(ProtoJSONError("a", R::invalid, "valeur inconnue").description(), "champ « a » invalide : valeur inconnue");
}

}  // namespace
}  // namespace aidra
