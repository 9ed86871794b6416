/*
 * Builds decoder-configuration errors from a kind and up to two numbers, and renders the
 * translated message once, at construction, so what() can return a stored string.
 */
#include "core/video/VideoDecoderConfigError.hpp"

#include "core/l10n/AidraLocalization.hpp"

namespace aidra {

VideoDecoderConfigError::VideoDecoderConfigError(Kind kind, std::int64_t first, std::int64_t second)
    : kind_(kind), first_(first), second_(second), what_(description()) {}

VideoDecoderConfigError VideoDecoderConfigError::unsupportedNALLength(std::int64_t size) {
    return {Kind::unsupportedNALLength, size, 0};
}
VideoDecoderConfigError VideoDecoderConfigError::dimensions(std::int64_t width, std::int64_t height) {
    return {Kind::dimensions, width, height};
}
VideoDecoderConfigError VideoDecoderConfigError::formatDescription(std::int32_t status) {
    return {Kind::formatDescription, status, 0};
}
VideoDecoderConfigError VideoDecoderConfigError::session(std::int32_t status) { return {Kind::session, status, 0}; }
VideoDecoderConfigError VideoDecoderConfigError::unreadableAVCC() { return {Kind::unreadableAVCC, 0, 0}; }

std::string VideoDecoderConfigError::description() const {
    const std::string a = std::to_string(first_);
    switch (kind_) {
        case Kind::unsupportedNALLength: return tr("longueur de NAL sur {0} octets (4 attendus)", {a});
        // Only the dimensions message uses second_; every other message takes first_ alone, or no
        // number at all.
        case Kind::dimensions: return tr("dimensions refusées ({0}×{1})", {a, std::to_string(second_)});
        case Kind::formatDescription: return tr("description de format refusée (OSStatus {0})", {a});
        case Kind::session: return tr("décodeur refusé par le système (OSStatus {0})", {a});
        case Kind::unreadableAVCC: return tr("boîte avcC illisible");
    }
    // Reached only for a value outside the enumeration, which yields an empty message.
    return {};
}

}  // namespace aidra
