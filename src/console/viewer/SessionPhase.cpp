/*
 * Maps each phase case to its fixed name; ended, and any value outside the enumeration, fall
 * through the switch to "ended".
 */
#include "console/viewer/SessionPhase.hpp"

namespace aidra {

std::string_view SessionPhase::name(Case c) noexcept {
    switch (c) {
        case Case::idle: return "idle";
        case Case::requesting: return "requesting";
        case Case::connecting: return "connecting";
        case Case::awaitingConsent: return "awaitingConsent";
        case Case::live: return "live";
        case Case::ended: break;
    }
    return "ended";
}

}  // namespace aidra
