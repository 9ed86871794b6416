/*
 * Maps the video configuration to and from JSON, with all six keys required. It turns the avcc
 * text back into the decoder configuration bytes when asked.
 */
#include "core/session/MediaConfigPayload.hpp"

#include "core/proto/Base64URL.hpp"

namespace aidra {

MediaConfigPayload MediaConfigPayload::readJSON(const JSONReader& r) {
    MediaConfigPayload m;
    m.codec = r.get<std::string>("codec");
    m.width = r.get<std::int64_t>("width");
    m.height = r.get<std::int64_t>("height");
    m.scale = r.get<double>("scale");
    m.display = r.get<std::int64_t>("display");
    m.avcc = r.get<std::string>("avcc");
    return m;
}

void MediaConfigPayload::writeJSON(JSONWriter& w) const {
    w.put("codec", codec)
        .put("width", width)
        .put("height", height)
        .put("scale", scale)
        .put("display", display)
        .put("avcc", avcc);
}

// Decodes anew on each call; nothing decoded is kept in the payload.
std::optional<Bytes> MediaConfigPayload::avccBytes() const { return Base64URL::decode(avcc); }

}  // namespace aidra
