/*
 * Reads and writes the relay's session answer as JSON, checks a read-out code and turns a received
 * identifier into text fit to show.
 */
#include "core/session/SessionPayload.hpp"

#include <algorithm>

#include "core/l10n/AidraLocalization.hpp"
#include "core/proto/DisplayText.hpp"
#include "core/session/PeerPayload.hpp"
#include "core/text/TextChecks.hpp"

namespace aidra {

SessionPayload SessionPayload::readJSON(const JSONReader& r) {
    SessionPayload s;
    s.sessionID = r.get<std::string>("session_id");
    s.code = r.get<std::string>("code");
    // A stated lifetime outside the allowed range is pulled back to its edge: 100000 becomes 86400
    // and -5 becomes 0.
    s.expiresIn = std::clamp<std::int64_t>(r.get<std::int64_t>("expires_in"), 0, maxExpiresIn);
    return s;
}

void SessionPayload::writeJSON(JSONWriter& w) const {
    w.put("session_id", sessionID).put("code", code).put("expires_in", expiresIn);
}

bool SessionPayload::isValidCode(std::string_view code) {
    // Ties the six-digit check to codeLength, so changing the constant stops the build instead of
    // leaving the two out of step.
    static_assert(codeLength == 6);
    return textChecks::isSixDigitCode(code);
}

std::string SessionPayload::displayIdentifier(std::string_view text) {
    // Cleaned with the peer texts' length limit; if nothing is left, a translated placeholder is
    // shown in its place.
    std::string clean = sanitizeDisplayText(text, PeerPayload::maxTextLength);
    if (clean.empty()) return tr("(identifiant non communiqué)");
    return clean;
}

}  // namespace aidra
