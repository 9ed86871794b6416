#include "ui/update/UpdateSignature.hpp"

#include "core/crypto/Ed25519.hpp"

namespace aidra::ui::UpdateSignature {

namespace {

Bytes message(std::string_view version, std::string_view program) {
    Bytes m;
    m.reserve(context.size() + version.size() + 1 + program.size());
    m.insert(m.end(), context.begin(), context.end());
    m.insert(m.end(), version.begin(), version.end());
    m.push_back(0);
    m.insert(m.end(), program.begin(), program.end());
    return m;
}

}  // namespace

Bytes sign(ByteView privateKey, std::string_view version, std::string_view program) {
    return Ed25519::sign(privateKey, message(version, program));
}

bool verify(ByteView publicKey, std::string_view version, std::string_view program, ByteView signature) {
    if (version.find('\0') != std::string_view::npos) return false;
    return Ed25519::verify(publicKey, message(version, program), signature);
}

}  // namespace aidra::ui::UpdateSignature
