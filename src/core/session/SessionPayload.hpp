#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/proto/ProtoJSON.hpp"

namespace aidra {

// The relay's clear answer to a hello: the session and the code the client reads out.
// Decoding does not check the code (the tunnel applies isValidCode) but holds the stated
// lifetime to [0, maxExpiresIn]: no code lives longer than a day.
struct SessionPayload {
    static constexpr std::size_t codeLength = 6;
    static constexpr std::int64_t maxExpiresIn = 24 * 60 * 60;  // seconds

    std::string sessionID;
    std::string code;
    std::int64_t expiresIn = 0;  // seconds

    friend bool operator==(const SessionPayload&, const SessionPayload&) = default;

    static SessionPayload readJSON(const JSONReader& r);
    void writeJSON(JSONWriter& w) const;

    // Exactly six ASCII digits.
    static bool isValidCode(std::string_view code);
    bool isValidCode() const { return isValidCode(code); }

    // A received identifier made safe to show; a placeholder when nothing is left.
    static std::string displayIdentifier(std::string_view text);
};

}  // namespace aidra
