#include "core/clipboard/ClipboardGuard.hpp"

#include "core/clipboard/ClipboardTransferError.hpp"

namespace aidra {

ClipboardGuard::ClipboardGuard(std::shared_ptr<ClipboardAccess> board) : board_(std::move(board)) {}

Bytes ClipboardGuard::outgoingText() {
    const auto text = board_->readText();
    if (!text || text->empty()) throw ClipboardTransferError(ClipboardTransferError::Kind::empty);
    if (text->size() > ClipboardLimits::maxTextBytes) throw ClipboardTransferError(ClipboardTransferError::Kind::tooLarge);
    return bytesOf(*text);
}

bool ClipboardGuard::holdsOwnWrite() {
    if (writtenRevision_ && *writtenRevision_ != board_->changeCount()) return false;
    return board_->readText() == lastWritten_;
}

bool ClipboardGuard::write(const std::string& text) {
    if (text.size() > ClipboardLimits::maxTextBytes) return false;
    std::lock_guard lk(mutex_);
    // While the clipboard still holds the session's last write, the copy saved before it
    // stays: the session's own text is never saved as if it were the user's.
    if (!saved_ || !holdsOwnWrite()) {
        const auto before = board_->changeCount();
        auto copy = board_->snapshot();
        const auto after = board_->changeCount();
        if (!copy || before != after) return false;
        saved_ = std::move(copy);
    }
    const auto beforeWrite = board_->changeCount();
    if (board_->writeText(text)) {
        lastWritten_ = text;
        writtenRevision_ = board_->changeCount();
        return true;
    }
    // A write that failed may have cleared the clipboard first: the copy goes back then, and
    // only then. A clipboard it left as it was, or that someone filled since, stays as it is:
    // putting the copy back would make us its owner for nothing (X drops what we own when we go).
    if (saved_ && (!beforeWrite || board_->changeCount() != beforeWrite)) {
        const auto now = board_->snapshot();
        if (now && now->items.empty()) board_->restore(*saved_);
        saved_.reset();
    } else if (!lastWritten_ || !holdsOwnWrite()) {
        saved_.reset();
    }
    // Otherwise the clipboard still holds the session's earlier text: the user's copy stays
    // saved until the end of the session puts it back.
    return false;
}

bool ClipboardGuard::restore() {
    std::lock_guard lk(mutex_);
    const bool own = holdsOwnWrite();
    auto saved = std::move(saved_);
    saved_.reset();
    writtenRevision_.reset();
    lastWritten_.reset();
    if (saved && own) return board_->restore(*saved);
    return false;
}

}  // namespace aidra
