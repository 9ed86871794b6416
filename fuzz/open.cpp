// Decoding and opening a received message with fixed session keys: only ProtoError may
// come out, what opens is exactly 24 bytes shorter than its sealed body, and opening in
// place (as the sealed channel does) gives the same plaintext as opening a copy.
// fuzz-link: aidra_core_crypto
#include <cstdlib>
#include <optional>

#include "core/crypto/SessionKeys.hpp"
#include "core/proto/ProtoError.hpp"

using namespace aidra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Bytes ikm(32, 0x42), salt(16, 0x24);
    SessionKeys keys(ikm, salt);
    SessionKeys inPlace(ikm, salt);
    Frame frame;
    try {
        frame = Frame::decode(ByteView(data, size));
    } catch (const ProtoError&) {
        return 0;
    }
    if (!isSealed(frame.msgType)) return 0;
    for (const Direction d : allDirections) {
        Bytes message(data, data + size);
        const Frame::View view = Frame::decodeView(message);
        std::optional<Bytes> openedInPlace;
        try {
            const auto p = inPlace.openInPlace(d, view.header(), std::span(message).subspan(Frame::headerLength));
            openedInPlace = Bytes(p.begin(), p.end());
        } catch (const ProtoError&) {
        }
        try {
            const Bytes plaintext = keys.openFrame(frame, d);
            if (plaintext.size() + SessionKeys::overhead != frame.payload.size()) std::abort();
            if (openedInPlace != plaintext) std::abort();
            // The same frame again is a replay.
            try {
                keys.openFrame(frame, d);
                std::abort();
            } catch (const ProtoError& e) {
                if (e.kind() != ProtoError::Kind::replayedSequence) std::abort();
            }
        } catch (const ProtoError&) {
            if (openedInPlace) std::abort();
        }
    }
    return 0;
}
