#pragma once
#include <chrono>
#include <cstdint>
#include <optional>

#include "core/proto/ProtoJSON.hpp"

namespace aidra {

// Statistics both ends send once a second. A flag counts as announced only when
// present and true.
struct StatsPayload {
    std::int64_t rttMS = 0;  // 0 while none was measured
    std::int64_t queueBytes = 0;
    std::int64_t bitrate = 0;
    std::int64_t fps = 0;
    std::int64_t dropped = 0;
    std::optional<bool> collaborationV1;
    std::optional<bool> clipboardAck;

    friend bool operator==(const StatsPayload&, const StatsPayload&) = default;

    // What both ends send: collaboration always announced.
    static StatsPayload make(std::int64_t rttMS, std::int64_t queueBytes, std::int64_t bitrate, std::int64_t fps,
                             std::int64_t dropped, bool clipboardAck) {
        return {rttMS, queueBytes, bitrate, fps, dropped, true, clipboardAck};
    }

    // Rate over a reporting window, rounded half away from zero; 0 for an empty window.
    static std::int64_t perSecond(double amount, std::chrono::duration<double> window);

    bool announcesCollaboration() const { return collaborationV1.value_or(false); }
    bool announcesClipboardAck() const { return clipboardAck.value_or(false); }

    static StatsPayload readJSON(const JSONReader& r) {
        StatsPayload s;
        s.rttMS = r.get<std::int64_t>("rtt_ms");
        s.queueBytes = r.get<std::int64_t>("queue_bytes");
        s.bitrate = r.get<std::int64_t>("bitrate");
        s.fps = r.get<std::int64_t>("fps");
        s.dropped = r.get<std::int64_t>("dropped");
        s.clipboardAck = r.getOptional<bool>("clipboard_ack");
        s.collaborationV1 = r.getOptional<bool>("collaboration_v1");
        return s;
    }
    void writeJSON(JSONWriter& w) const {
        w.put("rtt_ms", rttMS)
            .put("queue_bytes", queueBytes)
            .put("bitrate", bitrate)
            .put("fps", fps)
            .put("dropped", dropped)
            .put("clipboard_ack", clipboardAck)
            .put("collaboration_v1", collaborationV1);
    }
};

}  // namespace aidra
