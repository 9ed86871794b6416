#pragma once
#include <cstdint>

#include "core/proto/ProtoJSON.hpp"

namespace aidra {

// The ceiling the console asks the host's encoder to respect.
struct SetQualityPayload {
    std::int64_t maxBitrate = 0;  // bits per second
    std::int64_t maxFPS = 0;

    friend bool operator==(const SetQualityPayload&, const SetQualityPayload&) = default;

    static SetQualityPayload readJSON(const JSONReader& r) {
        SetQualityPayload q;
        q.maxBitrate = r.get<std::int64_t>("max_bitrate");
        q.maxFPS = r.get<std::int64_t>("max_fps");
        return q;
    }
    void writeJSON(JSONWriter& w) const { w.put("max_bitrate", maxBitrate).put("max_fps", maxFPS); }
};

}  // namespace aidra
