/*
 * Standard base64 through OpenSSL's block functions, with strict alphabet and padding checks done
 * here before decoding.
 */
#include "core/proto/Base64.hpp"

#include <openssl/evp.h>

namespace aidra::Base64 {

namespace {

bool inAlphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

}  // namespace

std::string encode(ByteView bytes) {
    if (bytes.empty()) return {};
    // Four characters per started group of three bytes, plus the terminating NUL that
    // EVP_EncodeBlock writes. Five bytes give 4*2+1 = 9, cut to the 8 characters returned.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::optional<Bytes> decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    if (text.empty()) return Bytes{};
    std::size_t padding = 0;
    // Padding is counted from the last two characters only; an '=' anywhere earlier fails the
    // alphabet loop below.
    if (text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    for (std::size_t i = 0; i < text.size() - padding; ++i)
        if (!inAlphabet(text[i])) return std::nullopt;
    // OpenSSL decodes whole quads (padding as zero bits) and would skip surrounding
    // whitespace, which the check above has already refused.
    Bytes out(text.size() / 4 * 3);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    // EVP_DecodeBlock returns three bytes per quad, padding included, so any other count is a
    // failure. "QQ==" decodes to 3 bytes and keeps 1.
    if (n < 0 || static_cast<std::size_t>(n) != out.size()) return std::nullopt;
    out.resize(out.size() - padding);
    return out;
}

}  // namespace aidra::Base64
