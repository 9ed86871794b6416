#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/clipboard/ClipboardSnapshot.hpp"

namespace aidra {

// The clipboard as the host's guard sees it. An implementation that offers only the first
// three operations gets plain-text forms of the other three.
class ClipboardAccess {
public:
    // The type under which the default forms keep text.
    static constexpr std::string_view plainTextType = "text/plain;charset=utf-8";

    virtual ~ClipboardAccess() = default;

    // The clipboard's plain text, or none.
    virtual std::optional<std::string> readText() = 0;
    // Clears the clipboard and puts the text on it as plain text.
    virtual void setText(const std::string& text) = 0;
    // The clipboard's change counter: it moves whenever anyone changes the clipboard.
    virtual std::optional<std::int64_t> changeCount() = 0;

    // Everything on the clipboard, or none when it cannot be copied faithfully.
    virtual std::optional<ClipboardSnapshot> snapshot();
    // Puts a snapshot back (an empty one clears the clipboard); whether that succeeded.
    virtual bool restore(const ClipboardSnapshot& snapshot);
    // Clears the clipboard and puts the text on it; whether that succeeded.
    virtual bool writeText(const std::string& text);
};

}  // namespace aidra
