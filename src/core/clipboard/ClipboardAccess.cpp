/*
 * Gives the clipboard plain-text forms of snapshot, restore and writeText, built only on readText
 * and setText.
 */
#include "core/clipboard/ClipboardAccess.hpp"

#include "core/text/UnicodeText.hpp"

namespace aidra {

// Never returns none: with no text the snapshot has no items, and restore turns that into empty
// text.
std::optional<ClipboardSnapshot> ClipboardAccess::snapshot() {
    ClipboardSnapshot s;
    if (auto text = readText()) {
        ClipboardItem item;
        item.set({std::string(plainTextType), bytesOf(*text), {}});
        s.items.push_back(std::move(item));
    }
    return s;
}

bool ClipboardAccess::restore(const ClipboardSnapshot& snapshot) {
    std::string text;
    if (!snapshot.items.empty()) {
        // Only the first item's plain-text entry counts; a missing entry or invalid UTF-8 leaves
        // the text empty, which clears the clipboard.
        if (const auto* e = snapshot.items.front().find(plainTextType); e && unicodeText::isValidUTF8(e->data))
            text = stringOf(e->data);
    }
    setText(text);
    return true;
}

bool ClipboardAccess::writeText(const std::string& text) {
    // setText reports nothing, so success is assumed.
    setText(text);
    return true;
}

}  // namespace aidra
