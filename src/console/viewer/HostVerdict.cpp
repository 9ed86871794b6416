/*
 * Names each verdict case for the journal; only invalid carries its reason, quoted.
 */
#include "console/viewer/HostVerdict.hpp"

namespace aidra {

std::string HostVerdict::journalName() const {
    switch (case_) {
        case Case::verified: return "verified";
        case Case::unknown: return "unknown";
        case Case::absent: return "absent";
        case Case::divergent: return "divergent";
        case Case::invalid: break;
    }
    // Only invalid reaches here: reason "x" gives invalid("x").
    return "invalid(\"" + reason_ + "\")";
}

}  // namespace aidra
