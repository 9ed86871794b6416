// The JSON control payloads of a live session and the service's availability answer.
// The first byte chooses the reader; the rest is the payload.
#include <cstdlib>

#include "core/session/MediaConfigPayload.hpp"
#include "core/session/QualityController.hpp"
#include "core/session/ServiceStatus.hpp"
#include "core/session/SetQualityPayload.hpp"
#include "core/session/StatsPayload.hpp"
#include "FuzzRecord.hpp"

using namespace aidra;

namespace {

// Decodes a T from the payload and passes it to fuzz::checkRoundTrip; a ProtoJSONError from
// decoding leaves this function and is swallowed by the entry point, so malformed JSON simply ends
// the run.
template <class T>
void check(ByteView payload) {
    fuzz::checkRoundTrip(ProtoJSON::decode<T>(payload));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const ByteView payload(data + 1, size - 1);
    try {
        // The selector byte mod 4 picks the type: 6 gives 2 (StatsPayload), and 3, 7, 11 and so on
        // fall to ServiceStatus.
        switch (data[0] % 4) {
            case 0: {
                check<MediaConfigPayload>(payload);
                (void)ProtoJSON::decode<MediaConfigPayload>(payload).avccBytes();
                break;
            }
            case 1: {
                check<SetQualityPayload>(payload);
                const auto kept = QualityController::withinLevels(ProtoJSON::decode<SetQualityPayload>(payload));
                // withinLevels must yield a positive maxFPS and maxBitrate and be idempotent, so a
                // second pass leaves the result unchanged.
                if (kept.maxFPS < 1 || kept.maxBitrate < 1 || QualityController::withinLevels(kept) != kept) std::abort();
                break;
            }
            case 2: check<StatsPayload>(payload); break;
            default: {
                check<ServiceStatus>(payload);
                const auto status = ProtoJSON::decode<ServiceStatus>(payload);
                // A maintenance notice must exist exactly when draining is true, with an absent
                // draining counted as false.
                if (status.maintenanceNotice().has_value() != status.draining.value_or(false)) std::abort();
                break;
            }
        }
    } catch (const ProtoJSONError&) {
    }
    return 0;
}
