#pragma once
// Whether the host on the other end of a session is the very machine whose identity
// key this console pinned when it enrolled it. The host proves it with an attestation
// signed by its identity key over a transcript that holds this session's host key, so
// that an attestation cannot be replayed into another session.
//
//   auto check = aidra::HostVerification::check(peer, hostID, grant.agentPublicKey, pins.get());
//   for (const auto& line : check.journal()) log(line);
//   if (check.verdict.isRefusal()) closeWith(aidra::ViewerEnding::hostIdentity(check.verdict), 1000);
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/viewer/HostVerdict.hpp"
#include "console/viewer/PinStore.hpp"
#include "console/viewer/ViewerPeerPayload.hpp"
#include "core/crypto/HostAttestation.hpp"
#include "core/proto/Bytes.hpp"

namespace aidra {

// The verdict of one peer announcement, with the pin store's failure when it could
// not be read (the verdict is then reached as if nothing were pinned).
struct HostCheck {
    HostVerdict verdict;
    std::optional<std::string> pinReadError;  // the store's error text

    // The journal lines, translated: the unreadable-keychain line when the pin store
    // failed, then the verdict's line.
    std::vector<std::string> journal() const;
};

namespace HostVerification {

// Pure; every problem is a verdict. pinnedKey is none when nothing is pinned for the
// host (and when the pin store could not be read).
HostVerdict verdict(const std::optional<HostAttestation>& attestation, bool attestationUnreadable,
                    std::string_view requestedHostID, ByteView sessionPublicKey, const std::optional<Bytes>& pinnedKey);

// Reads the pin of requestedHostID (no store: nothing pinned), then the verdict. A pin
// that cannot be read counts as no pin, so it can give unknown or absent, never verified.
HostCheck check(const ViewerPeerPayload& peer, std::string_view requestedHostID, ByteView sessionPublicKey,
                const PinStore* pins);

// Same length and same bytes; every byte pair is visited, with no early exit.
bool constantTimeEqual(ByteView a, ByteView b) noexcept;

}  // namespace HostVerification
}  // namespace aidra
