#pragma once
// The one JSON coder of the protocol, the enrolment messages and the stored records.
//
// Reading rules: unknown keys are ignored; a required field that is absent, null or of
// the wrong JSON type fails the whole record; an optional field that is absent or null is
// none, and one of the wrong type fails the record. Integers are read exactly (a float with
// an integral value below 2^53 is accepted; 1.5 or a value outside the field's type is
// not; booleans are never numbers); doubles accept any JSON number; texts are JSON strings
// (the parser refuses invalid UTF-8).
// Writing rules: keys in the order the record puts them, optional none left out (never
// null), "/" never escaped, UTF-8 written as is (invalid bytes become U+FFFD), a non-finite
// double fails the encoding.
// Every failure is a ProtoJSONError naming the field ("provider.name", "displays[2].id").
//
// A record provides two members and nothing else:
//
//   struct ProviderBrand {
//       std::string name;
//       std::optional<std::string> logoBase64;
//
//       static ProviderBrand readJSON(const JSONReader& r) {
//           return {r.get<std::string>("name"), r.getOptional<std::string>("logo_base64")};
//       }
//       void writeJSON(JSONWriter& w) const {
//           w.put("name", name).put("logo_base64", logoBase64);   // none: key left out
//       }
//   };
//
//   Bytes wire = ProtoJSON::encode(brand);                        // throws ProtoJSONError
//   ProviderBrand b = ProtoJSON::decode<ProviderBrand>(wire);     // throws ProtoJSONError
//
// Field types: std::string, bool, double, any integer type (range-checked), std::vector<T>,
// and nested records (any type with the two members above). Record-level checks (enums
// written as text, base64url fields, ranges) throw r.invalid(key, why); an optional field
// that must not be null tests r.isNull(key) first. A record whose payload is not a JSON
// object, or that needs the document itself, uses ProtoJSON::parse and JSONReader directly.
#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/proto/Bytes.hpp"

namespace aidra {

using OrderedJSON = nlohmann::ordered_json;

// Why a JSON record could not be read or written.
class ProtoJSONError : public std::exception {
public:
    enum class Reason : std::uint8_t {
        corrupted,  // not JSON at all (syntax, bad UTF-8, trailing bytes)
        missing,    // required key absent
        null,       // required key null
        mistyped,   // wrong JSON type, or a number that does not fit the field
        notFinite,  // encoding: NaN or infinity
        invalid,    // the record's own check refused the value
    };

    ProtoJSONError(std::string key, Reason reason, std::string detail = {});

    // Path of the field ("" for the document itself).
    const std::string& key() const noexcept { return key_; }
    Reason reason() const noexcept { return reason_; }
    const std::string& detail() const noexcept { return detail_; }
    // Fixed French text, never translated.
    const std::string& description() const noexcept { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    std::string key_;
    Reason reason_;
    std::string detail_;
    std::string description_;
};

class JSONReader;
class JSONWriter;

template <class T>
concept JSONRecord = requires(const T& value, const JSONReader& reader, JSONWriter& writer) {
    { T::readJSON(reader) } -> std::same_as<T>;
    value.writeJSON(writer);
};

// How one field type is read from and written to JSON.
template <class T>
struct JSONField;

template <class T>
concept JSONCodable = requires { JSONField<T>::read(std::declval<const nlohmann::json&>(), std::string{}); };

// Strict reader over one JSON object. Holds a reference: the parsed document must outlive it.
class JSONReader {
public:
    // Throws ProtoJSONError mistyped when `object` is not a JSON object.
    explicit JSONReader(const nlohmann::json& object, std::string path = {});

    // Required field: absent, null or mistyped throws.
    template <JSONCodable T>
    T get(std::string_view key) const {
        const nlohmann::json* v = find(key);
        if (!v) throw ProtoJSONError(path(key), ProtoJSONError::Reason::missing);
        if (v->is_null()) throw ProtoJSONError(path(key), ProtoJSONError::Reason::null);
        return JSONField<T>::read(*v, path(key));
    }

    // Optional field: absent or null is none; present and mistyped throws.
    template <JSONCodable T>
    std::optional<T> getOptional(std::string_view key) const {
        const nlohmann::json* v = find(key);
        if (!v || v->is_null()) return std::nullopt;
        return JSONField<T>::read(*v, path(key));
    }

    // Lenient optional field: absent, null or unreadable is none (for records whose
    // malformed optional fields must not fail the rest).
    template <JSONCodable T>
    std::optional<T> getLenient(std::string_view key) const {
        try {
            return getOptional<T>(key);
        } catch (const ProtoJSONError&) {
            return std::nullopt;
        }
    }

    // The key is there, null included.
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // The key is there and null.
    bool isNull(std::string_view key) const;

    // An error for a record-level check on `key`, to throw.
    ProtoJSONError invalid(std::string_view key, std::string why) const;

    const nlohmann::json& json() const noexcept { return object_; }
    std::string path(std::string_view key) const;

private:
    const nlohmann::json* find(std::string_view key) const;

    const nlohmann::json& object_;
    std::string path_;
};

// Writer of one JSON object, keeping the order in which the fields are put.
class JSONWriter {
public:
    explicit JSONWriter(std::string path = {}) : path_(std::move(path)) {}

    template <JSONCodable T>
    JSONWriter& put(std::string_view key, const T& value) {
        object_[std::string(key)] = JSONField<T>::write(value, childPath(key));
        return *this;
    }
    // None is left out, never written as null.
    template <JSONCodable T>
    JSONWriter& put(std::string_view key, const std::optional<T>& value) {
        if (value) put(key, *value);
        return *this;
    }
    JSONWriter& put(std::string_view key, const char* value);
    JSONWriter& put(std::string_view key, std::string_view value);

    const OrderedJSON& json() const noexcept { return object_; }

private:
    std::string childPath(std::string_view key) const;

    OrderedJSON object_ = OrderedJSON::object();
    std::string path_;
};

namespace detail {
[[noreturn]] void throwMistyped(const std::string& path, const char* expected);
[[noreturn]] void throwNotFinite(const std::string& path);
}  // namespace detail

template <>
struct JSONField<std::string> {
    static std::string read(const nlohmann::json& j, const std::string& path) {
        if (!j.is_string()) detail::throwMistyped(path, "texte");
        return j.get_ref<const std::string&>();
    }
    static OrderedJSON write(const std::string& v, const std::string&) { return v; }
};

template <>
struct JSONField<bool> {
    static bool read(const nlohmann::json& j, const std::string& path) {
        if (!j.is_boolean()) detail::throwMistyped(path, "booléen");
        return j.get<bool>();
    }
    static OrderedJSON write(bool v, const std::string&) { return v; }
};

template <>
struct JSONField<double> {
    static double read(const nlohmann::json& j, const std::string& path) {
        if (!j.is_number()) detail::throwMistyped(path, "nombre");
        return j.get<double>();
    }
    static OrderedJSON write(double v, const std::string& path) {
        if (!std::isfinite(v)) detail::throwNotFinite(path);
        return v;
    }
};

template <std::integral T>
    requires(!std::same_as<T, bool>)
struct JSONField<T> {
    static T read(const nlohmann::json& j, const std::string& path) {
        using L = std::numeric_limits<T>;
        if (j.is_number_unsigned()) {
            const auto u = j.get<std::uint64_t>();
            if (u <= static_cast<std::uint64_t>(L::max())) return static_cast<T>(u);
        } else if (j.is_number_integer()) {
            const auto i = j.get<std::int64_t>();
            if (std::in_range<T>(i)) return static_cast<T>(i);
        } else if (j.is_number_float()) {
            // 2.0 reads as 2. Beyond 2^53 a float may be a rounded integer literal
            // (-9223372036854775809 parses as -2^63), so it is refused.
            const double d = j.get<double>();
            const double upper = std::ldexp(1.0, std::min(L::digits, 53));
            const double lower = L::is_signed ? -upper : 0.0;
            if (std::trunc(d) == d && d >= lower && d < upper) return static_cast<T>(d);
        } else {
            detail::throwMistyped(path, "entier");
        }
        detail::throwMistyped(path, "entier dans les bornes");
    }
    static OrderedJSON write(T v, const std::string&) { return v; }
};

template <JSONCodable T>
struct JSONField<std::vector<T>> {
    static std::vector<T> read(const nlohmann::json& j, const std::string& path) {
        if (!j.is_array()) detail::throwMistyped(path, "tableau");
        std::vector<T> out;
        out.reserve(j.size());
        std::size_t i = 0;
        for (const auto& e : j) {
            const std::string p = path + "[" + std::to_string(i++) + "]";
            if (e.is_null()) throw ProtoJSONError(p, ProtoJSONError::Reason::null);
            out.push_back(JSONField<T>::read(e, p));
        }
        return out;
    }
    static OrderedJSON write(const std::vector<T>& v, const std::string& path) {
        OrderedJSON a = OrderedJSON::array();
        for (std::size_t i = 0; i < v.size(); ++i)
            a.push_back(JSONField<T>::write(v[i], path + "[" + std::to_string(i) + "]"));
        return a;
    }
};

template <JSONRecord T>
struct JSONField<T> {
    static T read(const nlohmann::json& j, const std::string& path) { return T::readJSON(JSONReader(j, path)); }
    static OrderedJSON write(const T& v, const std::string& path) {
        JSONWriter w(path);
        v.writeJSON(w);
        return w.json();
    }
};

inline JSONWriter& JSONWriter::put(std::string_view key, const char* value) { return put(key, std::string(value)); }
inline JSONWriter& JSONWriter::put(std::string_view key, std::string_view value) {
    return put(key, std::string(value));
}

namespace ProtoJSON {

// Parses one JSON document (UTF-8, nothing after it). Throws ProtoJSONError corrupted.
nlohmann::json parse(ByteView bytes);
// The same for a document from a peer that may be hostile: arrays and objects
// nested deeper than `maxDepth` are refused (corrupted) by one scan before any
// parsing, so no deep document is ever built.
nlohmann::json parse(ByteView bytes, std::size_t maxDepth);
// Whether arrays and objects nest deeper than `maxDepth` (strings are skipped).
bool nestsDeeperThan(ByteView bytes, std::size_t maxDepth);
// Compact text: no sorting, no pretty printing, "/" and UTF-8 as is.
std::string dump(const OrderedJSON& json);

template <JSONRecord T>
Bytes encode(const T& record) {
    return bytesOf(dump(JSONField<T>::write(record, {})));
}

template <JSONRecord T>
T decode(ByteView bytes) {
    const nlohmann::json doc = parse(bytes);
    return JSONField<T>::read(doc, {});
}

}  // namespace ProtoJSON
}  // namespace aidra
