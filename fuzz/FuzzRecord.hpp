#pragma once
// Shared by the JSON record targets: decode one record from the fuzzer's bytes. Only
// ProtoJSONError may come out of a reader; anything else escapes and stops the fuzzer.
#include <cstdlib>
#include <optional>

#include "core/proto/ProtoJSON.hpp"

namespace aidra::fuzz {

template <JSONRecord T>
std::optional<T> decodeRecord(const std::uint8_t* data, std::size_t size) {
    try {
        return ProtoJSON::decode<T>(ByteView(data, size));
    } catch (const ProtoJSONError& e) {
        if (e.description().empty()) std::abort();
        return std::nullopt;
    }
}

// A decoded record must survive writing and reading back unchanged.
template <JSONRecord T>
void checkRoundTrip(const T& record) {
    if (ProtoJSON::decode<T>(ProtoJSON::encode(record)) != record) std::abort();
}

}  // namespace aidra::fuzz
