// Decoding and opening a received message with fixed session keys: only ProtoError may
// come out, and what opens is exactly 24 bytes shorter than its sealed body.
#include <cstdlib>

#include "core/crypto/SessionKeys.hpp"
#include "core/proto/ProtoError.hpp"

using namespace aidra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Bytes ikm(32, 0x42), salt(16, 0x24);
    SessionKeys keys(ikm, salt);
    Frame frame;
    try {
        frame = Frame::decode(ByteView(data, size));
    } catch (const ProtoError&) {
        return 0;
    }
    if (!isSealed(frame.msgType)) return 0;
    for (const Direction d : allDirections) {
        try {
            const Bytes plaintext = keys.openFrame(frame, d);
            if (plaintext.size() + SessionKeys::overhead != frame.payload.size()) std::abort();
            // The same frame again is a replay.
            try {
                keys.openFrame(frame, d);
                std::abort();
            } catch (const ProtoError& e) {
                if (e.kind() != ProtoError::Kind::replayedSequence) std::abort();
            }
        } catch (const ProtoError&) {
        }
    }
    return 0;
}
