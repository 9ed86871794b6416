#pragma once

#include "core/session/StatsPayload.hpp"

namespace aidra {

// What the peer announced in its statistics. A flag counts only when present and
// true, and once seen it is never withdrawn by a later message.
struct PeerAnnouncements {
    bool collaborationV1 = false;
    bool clipboardAck = false;

    void note(const StatsPayload& stats) {
        collaborationV1 = collaborationV1 || stats.announcesCollaboration();
        clipboardAck = clipboardAck || stats.announcesClipboardAck();
    }

    // Collaboration also needs the relay to forward it (its peer message's capabilities).
    bool collaborationUsable(bool relayForwardsCollaboration) const {
        return collaborationV1 && relayForwardsCollaboration;
    }
};

}  // namespace aidra
