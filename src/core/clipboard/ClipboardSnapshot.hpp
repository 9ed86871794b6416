#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/proto/Bytes.hpp"

namespace aidra {

// One representation of a clipboard item. `encoding` is the platform's own note on how the
// bytes are framed, opaque to everyone else (X11: the property type and unit size when they
// differ from the target's name and bytes); empty when nothing needs saying.
struct ClipboardEntry {
    std::string type;
    Bytes data;
    std::string encoding;
    friend bool operator==(const ClipboardEntry&, const ClipboardEntry&) = default;
};

// One clipboard item: its representations by type, in the order the platform gave them.
struct ClipboardItem {
    std::vector<ClipboardEntry> entries;

    // Stores the data under the type; a type given twice keeps its last data.
    void set(ClipboardEntry entry) {
        for (auto& e : entries)
            if (e.type == entry.type) {
                e = std::move(entry);
                return;
            }
        entries.push_back(std::move(entry));
    }
    const ClipboardEntry* find(std::string_view type) const {
        for (const auto& e : entries)
            if (e.type == type) return &e;
        return nullptr;
    }
    friend bool operator==(const ClipboardItem&, const ClipboardItem&) = default;
};

// A full copy of the clipboard; no item is a copy of an empty clipboard.
struct ClipboardSnapshot {
    std::vector<ClipboardItem> items;
    friend bool operator==(const ClipboardSnapshot&, const ClipboardSnapshot&) = default;
};

namespace ClipboardLimits {
// Clipboard text crossing the session, in UTF-8 bytes, both directions.
inline constexpr std::size_t maxTextBytes = 262'144;
// What a snapshot may hold.
inline constexpr std::size_t maxSnapshotItems = 64;
inline constexpr std::size_t maxSnapshotTypes = 64;  // per item
inline constexpr std::size_t maxSnapshotBytes = 8'388'608;
}  // namespace ClipboardLimits

}  // namespace aidra
