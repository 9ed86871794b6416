/*
 * Builds, checks, encodes and decodes collaboration messages, and rate-limits them. Every outgoing
 * message passes isValid before it is encoded. Every incoming one passes a size limit, a key
 * whitelist, JSON reading and then isValid, so both directions keep the same rules.
 * CollaborationBudget is separate state that a caller consults for each message.
 */
#include "core/session/CollaborationMessage.hpp"

#include <algorithm>
#include <array>

#include "core/crypto/Uuid.hpp"
#include "core/text/UnicodeText.hpp"

namespace aidra {

namespace {

// Any other top-level key makes decode reject the whole message.
constexpr std::array<std::string_view, 8> knownKeys{"v", "kind", "id", "text", "display", "x", "y", "accepted"};

// An absent value counts as out of range, so a marker must carry all three coordinates.
bool inRange(const std::optional<std::int64_t>& v, std::int64_t low, std::int64_t high) {
    return v && *v >= low && *v <= high;
}

}  // namespace

const char* CollaborationError::description() const noexcept {
    switch (kind_) {
        case Kind::invalid: return "message de collaboration invalide";
        case Kind::unavailable: return "collaboration indisponible";
        case Kind::limited: return "trop de messages de collaboration";
    }
    return "collaboration";
}

CollaborationMessage CollaborationMessage::chat(std::string text) {
    CollaborationMessage m;
    m.kind = "chat";
    m.id = randomUUID();
    m.text = std::move(text);
    return m;
}

CollaborationMessage CollaborationMessage::marker(std::int64_t display, std::int64_t x, std::int64_t y) {
    CollaborationMessage m;
    m.kind = "marker";
    m.id = randomUUID();
    m.display = display;
    m.x = x;
    m.y = y;
    return m;
}

CollaborationMessage CollaborationMessage::receipt(std::string id, bool accepted) {
    CollaborationMessage m;
    m.kind = "receipt";
    m.id = std::move(id);
    m.accepted = accepted;
    return m;
}

bool CollaborationMessage::containsForbiddenControl(std::string_view text) {
    // Every scalar below U+0020 is one UTF-8 byte, and no other scalar uses such a byte.
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return true;
    }
    return false;
}

bool CollaborationMessage::isValid() const {
    if (v != 1 || !isLowercaseUUID(id)) return false;
    if (kind == "chat") {
        // Whitespace-only text is refused, and the 4096 limit counts UTF-8 bytes, not characters.
        return text && !unicodeText::trimmed(*text).empty() && text->size() <= maxChatBytes &&
               !containsForbiddenControl(*text) && !display && !x && !y && !accepted;
    }
    if (kind == "marker") {
        return !text && !accepted && inRange(display, 0, maxMarkerDisplay) && inRange(x, 0, maxPosition) &&
               inRange(y, 0, maxPosition);
    }
    // accepted is tested for presence, not value: a receipt saying false is still valid.
    if (kind == "receipt") return accepted && !text && !display && !x && !y;
    return false;
}

Bytes CollaborationMessage::encoded() const {
    if (!isValid()) throw CollaborationError(CollaborationError::Kind::invalid);
    Bytes out;
    try {
        out = ProtoJSON::encode(*this);
    } catch (const ProtoJSONError&) {
        throw CollaborationError(CollaborationError::Kind::invalid);
    }
    // Checked on the encoded bytes because JSON quoting and escaping make the output longer than
    // the fields themselves.
    if (out.size() > maxBytes) throw CollaborationError(CollaborationError::Kind::invalid);
    return out;
}

CollaborationMessage CollaborationMessage::decode(ByteView payload) {
    const CollaborationError invalid(CollaborationError::Kind::invalid);
    // Refused before parsing, so an oversized payload costs no JSON work.
    if (payload.size() > maxBytes) throw invalid;
    CollaborationMessage m;
    try {
        const nlohmann::json doc = ProtoJSON::parse(payload);
        if (!doc.is_object()) throw invalid;
        for (const auto& item : doc.items()) {
            if (std::find(knownKeys.begin(), knownKeys.end(), item.key()) == knownKeys.end()) throw invalid;
        }
        // The CollaborationError thrown inside this try passes the catch unchanged, since only
        // ProtoJSONError is caught and turned into invalid.
        m = readJSON(JSONReader(doc));
    } catch (const ProtoJSONError&) {
        throw invalid;
    }
    if (!m.isValid()) throw invalid;
    return m;
}

CollaborationMessage CollaborationMessage::readJSON(const JSONReader& r) {
    CollaborationMessage m;
    m.v = r.get<std::int64_t>("v");
    m.kind = r.get<std::string>("kind");
    m.id = r.get<std::string>("id");
    m.text = r.getOptional<std::string>("text");
    m.display = r.getOptional<std::int64_t>("display");
    m.x = r.getOptional<std::int64_t>("x");
    m.y = r.getOptional<std::int64_t>("y");
    m.accepted = r.getOptional<bool>("accepted");
    return m;
}

void CollaborationMessage::writeJSON(JSONWriter& w) const {
    w.put("v", v)
        .put("kind", kind)
        .put("id", id)
        .put("text", text)
        .put("display", display)
        .put("x", x)
        .put("y", y)
        .put("accepted", accepted);
}

bool CollaborationBudget::allow(Clock::time_point now) {
    // Fixed window, not sliding: a message at 0 s opens a window, the 30th at 9 s is allowed, the
    // 31st at 9.5 s is refused, and one at 10 s opens a new window with count 1.
    if (!started || now - *started >= window) {
        started = now;
        count = 1;
        return true;
    }
    // A refused message does not raise count, so refusals never push the limit further out.
    if (count >= maxMessages) return false;
    ++count;
    return true;
}

}  // namespace aidra
