/*
 * Builds the bytes an update signature covers and signs or checks them with Ed25519. Because sign
 * and verify share one builder, both see identical bytes for the same version and program.
 */
#include "ui/update/UpdateSignature.hpp"

#include <cstring>

#include "core/crypto/Ed25519.hpp"

namespace aidra::ui::UpdateSignature {

namespace {

Bytes message(std::string_view version, std::string_view program) {
    Bytes m(context.size() + version.size() + 1 + program.size());
    auto* out = m.data();
    std::memcpy(out, context.data(), context.size());
    out += context.size();
    std::memcpy(out, version.data(), version.size());
    out += version.size();
    *out++ = 0;
    if (!program.empty()) std::memcpy(out, program.data(), program.size());
    return m;
}

}  // namespace

Bytes sign(ByteView privateKey, std::string_view version, std::string_view program) {
    return Ed25519::sign(privateKey, message(version, program));
}

bool verify(ByteView publicKey, std::string_view version, std::string_view program, ByteView signature) {
    // A NUL in the version would move the separator, letting another version and program yield the
    // same signed bytes.
    if (version.find('\0') != std::string_view::npos) return false;
    return Ed25519::verify(publicKey, message(version, program), signature);
}

}  // namespace aidra::ui::UpdateSignature
