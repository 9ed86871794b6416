#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "core/proto/Bytes.hpp"
#include "core/proto/ProtoJSON.hpp"

namespace aidra {

// Why a collaboration message could not be built, read or sent.
class CollaborationError : public std::exception {
public:
    enum class Kind : std::uint8_t { invalid, unavailable, limited };

    explicit CollaborationError(Kind kind) : kind_(kind) {}
    Kind kind() const noexcept { return kind_; }
    // Fixed French technical text.
    const char* description() const noexcept;
    const char* what() const noexcept override { return description(); }
    friend bool operator==(const CollaborationError& a, const CollaborationError& b) { return a.kind_ == b.kind_; }

private:
    Kind kind_;
};

// A chat line, a pointer mark on the client's screen, or the receipt of either.
// JSON keys are the field names; absent fields are left out.
struct CollaborationMessage {
    static constexpr std::size_t maxBytes = 32'768;
    static constexpr std::size_t maxChatBytes = 4'096;
    static constexpr std::int64_t maxMarkerDisplay = 254;
    static constexpr std::int64_t maxPosition = 65'535;

    std::int64_t v = 1;
    std::string kind;  // "chat", "marker" or "receipt"
    std::string id;    // lowercase UUID; a receipt repeats the acknowledged id
    std::optional<std::string> text;
    std::optional<std::int64_t> display;
    std::optional<std::int64_t> x;
    std::optional<std::int64_t> y;
    std::optional<bool> accepted;

    friend bool operator==(const CollaborationMessage&, const CollaborationMessage&) = default;

    static CollaborationMessage chat(std::string text);
    static CollaborationMessage marker(std::int64_t display, std::int64_t x, std::int64_t y);
    static CollaborationMessage receipt(std::string id, bool accepted);

    bool isValid() const;
    // Throws CollaborationError invalid for an invalid message or one above maxBytes.
    Bytes encoded() const;
    // Strict reading; every failure is CollaborationError invalid.
    static CollaborationMessage decode(ByteView payload);

    // A scalar below U+0020 other than tab, line feed and carriage return.
    static bool containsForbiddenControl(std::string_view text);

    static CollaborationMessage readJSON(const JSONReader& r);
    void writeJSON(JSONWriter& w) const;
};

// Rate limit of one direction: at most 30 messages in a 10-second window that opens
// with the first message after the previous window ran out.
struct CollaborationBudget {
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds window{10};
    static constexpr int maxMessages = 30;

    std::optional<Clock::time_point> started;  // none before the first message
    int count = 0;

    bool allow(Clock::time_point now);
};

// One line of the console's chat view.
struct ChatLine {
    std::string id;
    std::string text;
    bool outgoing = false;
    std::optional<bool> accepted;

    friend bool operator==(const ChatLine&, const ChatLine&) = default;
    void setAccepted(bool value) { accepted = value; }
};

}  // namespace aidra
