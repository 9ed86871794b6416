/*
 * Reads and writes a display descriptor as a JSON object with the keys id, w, h, scale and name.
 */
#include "core/session/DisplayDescriptor.hpp"

namespace aidra {

DisplayDescriptor DisplayDescriptor::readJSON(const JSONReader& r) {
    DisplayDescriptor d;
    d.id = r.get<std::int64_t>("id");
    d.w = r.get<std::int64_t>("w");
    d.h = r.get<std::int64_t>("h");
    d.scale = r.get<double>("scale");
    d.name = r.get<std::string>("name");
    return d;
}

void DisplayDescriptor::writeJSON(JSONWriter& w) const {
    // this->w is needed because the writer parameter w hides the member w.
    w.put("id", id).put("w", this->w).put("h", h).put("scale", scale).put("name", name);
}

}  // namespace aidra
