#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "core/crypto/Sha256.hpp"
#include "core/proto/Bytes.hpp"

namespace aidra {

// Whether the other side took a clipboard text, naming the text by the SHA-256 of
// its exact payload bytes. Wire: accepted(1: 0 or 1) digest(32).
struct ClipboardReceipt {
    static constexpr std::size_t wireLength = 33;

    bool accepted = false;
    Sha256::Digest digest{};

    friend bool operator==(const ClipboardReceipt&, const ClipboardReceipt&) = default;

    static ClipboardReceipt forText(ByteView payload, bool accepted);
    Bytes wireBytes() const;
    // Throws ProtoError::lengthMismatch unless 33 bytes whose first is 0 or 1.
    static ClipboardReceipt fromWire(ByteView payload);
};

}  // namespace aidra
