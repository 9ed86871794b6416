/*
 * Builds, encodes and strictly decodes the 33-byte receipt that answers a clipboard text with a
 * flag and the SHA-256 of its payload.
 */
#include "core/session/ClipboardReceipt.hpp"

#include <algorithm>

#include "core/proto/ProtoError.hpp"

namespace aidra {

ClipboardReceipt ClipboardReceipt::forText(ByteView payload, bool accepted) {
    return ClipboardReceipt{accepted, Sha256::hash(payload)};
}

Bytes ClipboardReceipt::wireBytes() const {
    Bytes out;
    out.reserve(wireLength);
    out.push_back(accepted ? 1 : 0);
    out.insert(out.end(), digest.begin(), digest.end());
    return out;
}

ClipboardReceipt ClipboardReceipt::fromWire(ByteView payload) {
    // Rejecting a first byte above 1 leaves one encoding per receipt, so decoding and then
    // re-encoding gives back the same bytes.
    if (payload.size() != wireLength || payload[0] > 1) throw ProtoError::lengthMismatch();
    ClipboardReceipt r;
    r.accepted = payload[0] == 1;
    std::copy(payload.begin() + 1, payload.end(), r.digest.begin());
    return r;
}

}  // namespace aidra
