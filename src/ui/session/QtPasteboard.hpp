#pragma once
// This computer's clipboard as the session controller uses it: the plain text it holds,
// and a text put on it (replacing what was there).
#include "core/clipboard/ClipboardAccess.hpp"

namespace aidra::ui {

// Main thread only; needs the application object.
class QtPasteboard final : public ClipboardAccess {
public:
    std::optional<std::string> readText() override;
    void setText(const std::string& text) override;
    // The toolkit keeps no change counter.
    std::optional<std::int64_t> changeCount() override { return std::nullopt; }
};

}  // namespace aidra::ui
