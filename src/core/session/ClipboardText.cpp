/*
 * Decides whether a clipboard payload may be applied; the cheap length tests run before the UTF-8
 * scan.
 */
#include "core/session/ClipboardText.hpp"

#include "core/text/UnicodeText.hpp"

namespace aidra::ClipboardText {

bool isAcceptable(ByteView payload) {
    return !payload.empty() && payload.size() <= maxBytes && unicodeText::isValidUTF8(payload);
}

}  // namespace aidra::ClipboardText
