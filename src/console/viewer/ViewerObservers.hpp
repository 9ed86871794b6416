#pragma once
// What a viewer session tells its owner. Observers run on the callback executor, each with
// the handlers as they were when the session made the call; an empty function is a no-op.
// Media sinks run synchronously on the session's executor, in frame order: the owner
// forwards them to its decoder and must not block there.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/viewer/HostAnnouncement.hpp"
#include "console/viewer/HostVerdict.hpp"
#include "console/viewer/SessionPhase.hpp"
#include "console/viewer/ViewerStats.hpp"
#include "core/proto/ProviderBrand.hpp"
#include "core/session/CollaborationMessage.hpp"
#include "core/session/DisplayDescriptor.hpp"
#include "core/session/MediaConfigPayload.hpp"
#include "core/session/VideoSample.hpp"

namespace aidra {

struct ViewerHandlers {
    // Every phase change; ended (with its ending) once, last but for its journal line.
    std::function<void(const SessionPhase&)> phase;
    // The four words, once the session keys exist.
    std::function<void(const std::vector<std::string>&)> fingerprint;
    // The accepted peer announcement: the technician's name as the relay gave it (cleaned)
    // and whether the session is forced.
    std::function<void(const std::string& name, bool forced)> peer;
    // The provider the relay declared, its texts cleaned; none when it declared none.
    std::function<void(const std::optional<ProviderBrand>&)> provider;
    // The host's shareable displays: at most 16, ids 0 to 255, names cleaned.
    std::function<void(const std::vector<DisplayDescriptor>&)> displays;
    // The verdict on an enrolled host's identity.
    std::function<void(const HostVerdict&)> verdict;
    // Clipboard text from the host: 1 to 262,144 bytes of valid UTF-8.
    std::function<void(const std::string&)> remoteClipboard;
    // A collaboration message received (false) or handed to the connection (true).
    std::function<void(const CollaborationMessage&, bool outgoing)> collaboration;
    // Collaboration became available (true) or the session ended (false).
    std::function<void(bool)> collaborationAvailable;
    // The outcome of the technician's clipboard transfer.
    std::function<void(bool accepted)> clipboardReceipt;
    std::function<void(const ViewerStats&)> stats;
    // A ceremony's host identity announcement, or why it was refused.
    std::function<void(const HostAnnouncement&)> announcement;
    // One journal line, translated; the ending's message is the last one.
    std::function<void(const std::string&)> log;
};

// The decoder's running totals, read by the statistics tick.
struct DecoderCounters {
    std::int64_t decoded = 0;
    std::int64_t dropped = 0;
};

struct ViewerMediaSinks {
    // A media configuration, after the first one made the session live.
    std::function<void(const MediaConfigPayload&)> configure;
    std::function<void(VideoSample)> video;
    // Once, when the session ends; the sinks are no-ops from then on.
    std::function<void()> finished;
    // The decoder's counters; (0, 0) when none is given and after the end.
    std::function<DecoderCounters()> counters;
};

}  // namespace aidra
