#pragma once
// Test support: a clipboard in memory with a change counter, that can refuse writes and count
// what the guard asked of it.
#include <optional>
#include <string>

#include "core/clipboard/ClipboardAccess.hpp"

namespace aidra::testing {

class FakeClipboard : public ClipboardAccess {
public:
    ClipboardSnapshot content;   // what is on the clipboard
    std::int64_t count = 0;      // the change counter
    bool refuseWrites = false;   // writeText fails (the content is cleared first, as a pasteboard does)
    bool refusalKeepsContent = false;  // ... and leaves the content as it was (as an X server does)
    int snapshots = 0;           // how often a copy was taken
    int restores = 0;

    // What a user (or another program) copying does.
    void userCopies(ClipboardSnapshot s) {
        content = std::move(s);
        ++count;
    }
    void userCopiesText(const std::string& text) { userCopies(textSnapshot(text)); }
    static ClipboardSnapshot textSnapshot(const std::string& text) {
        ClipboardItem item;
        item.set({std::string(plainTextType), bytesOf(text), {}});
        return ClipboardSnapshot{{item}};
    }

    std::optional<std::string> readText() override {
        if (content.items.empty()) return std::nullopt;
        const auto* e = content.items.front().find(plainTextType);
        if (!e) return std::nullopt;
        return stringOf(e->data);
    }
    void setText(const std::string& text) override { userCopiesText(text); }
    std::optional<std::int64_t> changeCount() override { return count; }
    std::optional<ClipboardSnapshot> snapshot() override {
        ++snapshots;
        return content;
    }
    bool restore(const ClipboardSnapshot& s) override {
        ++restores;
        content = s;
        ++count;
        return true;
    }
    bool writeText(const std::string& text) override {
        if (refuseWrites) {
            if (refusalKeepsContent) return false;
            content = {};
            ++count;
            return false;
        }
        setText(text);
        return true;
    }
};

// Only the three required operations: the defaults of the interface do the rest.
class MinimalClipboard final : public ClipboardAccess {
public:
    std::optional<std::string> text;
    std::int64_t count = 0;
    std::optional<std::string> readText() override { return text; }
    void setText(const std::string& t) override {
        text = t;
        ++count;
    }
    std::optional<std::int64_t> changeCount() override { return count; }
};

}  // namespace aidra::testing
