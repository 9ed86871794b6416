/*
 * Maps each sign-in case to its fixed name; a value outside the enumeration yields "?".
 */
#include "console/model/AuthState.hpp"

namespace aidra {

std::string_view AuthState::name(Case c) noexcept {
    switch (c) {
        case Case::totp: return "totp";
        case Case::restoring: return "restoring";
        case Case::loggedOut: return "loggedOut";
        case Case::authenticating: return "authenticating";
        case Case::awaitingBrowser: return "awaitingBrowser";
        case Case::authenticated: return "authenticated";
    }
    return "?";
}

}  // namespace aidra
