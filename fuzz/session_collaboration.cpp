// The strict reader of collaboration messages: anything it accepts is valid and
// survives a round trip.
#include <cstdlib>

#include "core/session/CollaborationMessage.hpp"

using namespace aidra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CollaborationMessage message;
    try {
        message = CollaborationMessage::decode(ByteView(data, size));
    } catch (const CollaborationError&) {
        return 0;
    }
    if (!message.isValid()) std::abort();
    Bytes wire;
    try {
        wire = message.encoded();
    } catch (const CollaborationError&) {
        return 0;  // numbers written in full can outgrow the size limit
    }
    if (CollaborationMessage::decode(wire) != message) std::abort();
    return 0;
}
