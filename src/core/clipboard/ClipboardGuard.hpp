#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/clipboard/ClipboardAccess.hpp"
#include "core/proto/Bytes.hpp"

namespace aidra {

// Keeps the user's clipboard safe from the session's writes: a full copy is taken before the
// first write and put back at the end, but only while the clipboard still holds the
// session's own text; whatever the user copied meanwhile wins.
class ClipboardGuard {
public:
    explicit ClipboardGuard(std::shared_ptr<ClipboardAccess> board);

    // The clipboard's text to send, as UTF-8. Throws ClipboardTransferError (empty, tooLarge).
    Bytes outgoingText();
    // Puts the technician's text on the clipboard; false when it is too long, the clipboard
    // cannot be copied faithfully first, or the write fails (the user's content then stays).
    bool write(const std::string& text);
    // Puts the user's clipboard back when it still holds the session's own write; always
    // forgets the saved copy. Whether anything was put back.
    bool restore();

private:
    bool holdsOwnWrite();  // under mutex_

    std::shared_ptr<ClipboardAccess> board_;
    std::mutex mutex_;
    std::optional<ClipboardSnapshot> saved_;
    std::optional<std::int64_t> writtenRevision_;
    std::optional<std::string> lastWritten_;
};

}  // namespace aidra
