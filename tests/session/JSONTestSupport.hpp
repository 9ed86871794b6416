#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "core/proto/ProtoJSON.hpp"

namespace aidra::testing {

// The ProtoJSONError reason and key of decoding `json` as T, or none when it decodes.
struct JSONFailure {
    ProtoJSONError::Reason reason;
    std::string key;
    friend bool operator==(const JSONFailure&, const JSONFailure&) = default;
};

template <JSONRecord T>
std::optional<JSONFailure> decodeFailure(std::string_view json) {
    try {
        ProtoJSON::decode<T>(bytesOf(json));
    } catch (const ProtoJSONError& e) {
        return JSONFailure{e.reason(), e.key()};
    }
    return std::nullopt;
}

// Round trip through the wire form.
template <JSONRecord T>
T roundTrip(const T& value) {
    return ProtoJSON::decode<T>(ProtoJSON::encode(value));
}

inline std::string jsonText(const auto& record) { return stringOf(ProtoJSON::encode(record)); }

}  // namespace aidra::testing
