// The binary payloads of a live session: video sample, pointer, key, ping echo,
// clipboard receipt, display choice and clipboard text. The first byte chooses the reader.
#include <algorithm>
#include <cstdlib>

#include "core/proto/ProtoError.hpp"
#include "core/session/ClipboardReceipt.hpp"
#include "core/session/ClipboardText.hpp"
#include "core/session/DisplayChoice.hpp"
#include "core/session/Heartbeat.hpp"
#include "core/session/KeyEvent.hpp"
#include "core/session/PointerEvent.hpp"
#include "core/session/VideoSample.hpp"

using namespace aidra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Empty input has no selector byte.
    if (size == 0) return 0;
    const ByteView payload(data + 1, size - 1);
    try {
        // The selector byte modulo 7 picks the reader: 0 to 5 are named cases, 6 goes to default;
        // for example, a first byte of 13 gives 6, the clipboard-text check.
        switch (data[0] % 7) {
            case 0: {
                const auto sample = VideoSample::decode(payload);
                if (VideoSample::decode(sample.encoded()) != sample) std::abort();
                // The sample's data is exactly the payload minus the fixed header, so no byte is
                // dropped or added.
                if (sample.data.size() != payload.size() - VideoSample::headerLength) std::abort();
                break;
            }
            case 1: {
                const auto event = PointerEvent::decode(payload);
                const Bytes again = event.encoded();
                // A decoded pointer event must re-encode to the identical payload bytes, not
                // merely to an equal event.
                if (!std::equal(again.begin(), again.end(), payload.begin(), payload.end())) std::abort();
                break;
            }
            case 2: {
                const auto key = KeyEvent::decode(payload);
                if (KeyEvent::decode(key.encoded()) != key) std::abort();
                break;
            }
            case 3: {
                const Frame frame{MsgType::ping, 0, Bytes(payload.begin(), payload.end())};
                // Replying to the echo and echoing again must give the first echo.
                if (Heartbeat::echo(Heartbeat::pong(Heartbeat::echo(frame))) != Heartbeat::echo(frame)) std::abort();
                break;
            }
            case 4: {
                const auto receipt = ClipboardReceipt::fromWire(payload);
                const Bytes again = receipt.wireBytes();
                // A receipt read from the wire must write back exactly the same bytes.
                if (!std::equal(again.begin(), again.end(), payload.begin(), payload.end())) std::abort();
                break;
            }
            case 5: {
                const auto id = DisplayChoice::decode(payload);
                // Aborts if a choice is decoded from an empty payload or none is decoded from a
                // non-empty one; a ProtoError is caught below.
                if (id.has_value() == payload.empty()) std::abort();
                break;
            }
            default: {
                const bool acceptable = ClipboardText::isAcceptable(payload);
                // A receipt built from any payload, accepted or not, must read back equal from its
                // own wire form.
                const auto receipt = ClipboardReceipt::forText(payload, acceptable);
                if (ClipboardReceipt::fromWire(receipt.wireBytes()) != receipt) std::abort();
                break;
            }
        }
    } catch (const ProtoError&) {
    }
    return 0;
}
