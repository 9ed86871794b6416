#pragma once
#include <cstdint>
#include <string>

#include "core/proto/ProtoJSON.hpp"

namespace aidra {

// One display the host side can share, as listed in its hello.
struct DisplayDescriptor {
    std::int64_t id = 0;  // sent back in setDisplay; 255 is the combined view when offered
    std::int64_t w = 0;
    std::int64_t h = 0;
    double scale = 1;
    std::string name;

    friend bool operator==(const DisplayDescriptor&, const DisplayDescriptor&) = default;

    static DisplayDescriptor readJSON(const JSONReader& r);
    void writeJSON(JSONWriter& w) const;
};

}  // namespace aidra
