/*
 * Supports reading protocol JSON. ProtoJSONError carries a dotted key path, a reason and a detail,
 * with a French description built once. JSONReader resolves members of one object and builds
 * errors under its path. ProtoJSON::parse turns library failures into corrupted errors and, when
 * given a depth limit, scans the brackets before parsing.
 */
#include "core/proto/ProtoJSON.hpp"

namespace aidra {

namespace {

std::string describe(const std::string& key, ProtoJSONError::Reason reason, const std::string& detail) {
    using R = ProtoJSONError::Reason;
    // An empty key means the whole document, so a non-object root reads "document JSON de type
    // inattendu (objet attendu)".
    const std::string subject = key.empty() ? "document JSON" : "champ « " + key + " »";
    switch (reason) {
        case R::corrupted: return "JSON illisible : " + detail;
        case R::missing: return subject + " absent";
        case R::null: return subject + " nul";
        case R::mistyped: return subject + " de type inattendu (" + detail + " attendu)";
        case R::notFinite: return subject + " : nombre non fini";
        case R::invalid: return subject + " invalide : " + detail;
    }
    return subject;
}

}  // namespace

ProtoJSONError::ProtoJSONError(std::string key, Reason reason, std::string detail)
    : key_(std::move(key)), reason_(reason), detail_(std::move(detail)),
      description_(describe(key_, reason_, detail_)) {}

namespace detail {
void throwMistyped(const std::string& path, const char* expected) {
    throw ProtoJSONError(path, ProtoJSONError::Reason::mistyped, expected);
}
void throwNotFinite(const std::string& path) { throw ProtoJSONError(path, ProtoJSONError::Reason::notFinite); }
}  // namespace detail

JSONReader::JSONReader(const nlohmann::json& object, std::string path) : object_(object), path_(std::move(path)) {
    // The check runs at construction, so every later lookup can assume an object.
    if (!object_.is_object()) detail::throwMistyped(path_, "objet");
}

const nlohmann::json* JSONReader::find(std::string_view key) const {
    const auto it = object_.find(key);
    return it == object_.end() ? nullptr : &*it;
}

bool JSONReader::isNull(std::string_view key) const {
    const nlohmann::json* v = find(key);
    // Returns false both for an absent key and for a present non-null value.
    return v && v->is_null();
}

ProtoJSONError JSONReader::invalid(std::string_view key, std::string why) const {
    return ProtoJSONError(path(key), ProtoJSONError::Reason::invalid, std::move(why));
}

std::string JSONReader::path(std::string_view key) const {
    // Joins nested keys with dots: path "media" and key "width" give "media.width"; at the root
    // the key stands alone.
    return path_.empty() ? std::string(key) : path_ + "." + std::string(key);
}

std::string JSONWriter::childPath(std::string_view key) const {
    return path_.empty() ? std::string(key) : path_ + "." + std::string(key);
}

namespace ProtoJSON {

nlohmann::json parse(ByteView bytes) {
    try {
        return nlohmann::json::parse(bytes.begin(), bytes.end());
    } catch (const nlohmann::json::exception& e) {
        throw ProtoJSONError({}, ProtoJSONError::Reason::corrupted, e.what());
    }
}

// Counts brackets only outside strings, and tracks backslashes so that an escaped quote does not
// end a string. Unmatched closers never take the depth below zero. With maxDepth 2, "[[[" fails at
// the third bracket, while ["[[["] stays at depth 1.
bool nestsDeeperThan(ByteView bytes, std::size_t maxDepth) {
    std::size_t depth = 0;
    bool inString = false, escaped = false;
    for (const std::uint8_t c : bytes) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

nlohmann::json parse(ByteView bytes, std::size_t maxDepth) {
    // A refused text throws corrupted with the limit in its detail, as in "JSON illisible :
    // imbrication au-delà de 32 niveaux" for maxDepth 32.
    if (nestsDeeperThan(bytes, maxDepth))
        throw ProtoJSONError({}, ProtoJSONError::Reason::corrupted, "imbrication au-delà de " + std::to_string(maxDepth) + " niveaux");
    return parse(bytes);
}

std::string dump(const OrderedJSON& json) {
    // Texts that are not valid UTF-8 are repaired with U+FFFD rather than failing the record.
    return json.dump(-1, ' ', false, OrderedJSON::error_handler_t::replace);
}

}  // namespace ProtoJSON
}  // namespace aidra
