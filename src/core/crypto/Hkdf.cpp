/*
 * Runs HKDF-SHA256 through OpenSSL's EVP_KDF. run builds one parameter list per call, and the mode
 * decides whether the salt (extract) or the info (expand) goes in. derive chains extract into
 * expand. Every result is SecretBytes; a library failure throws CryptoError.
 */
#include "core/crypto/Hkdf.hpp"

#include <openssl/core_names.h>
#include <openssl/params.h>

#include "core/crypto/CryptoError.hpp"
#include "core/crypto/OpenSslHandles.hpp"

namespace aidra::Hkdf {

namespace {

// OpenSSL takes the parameter buffers as non-const but only reads them.
void* in(ByteView b) {
    // An empty view may hold a null data pointer, so a static byte provides a non-null address to
    // go with the zero length.
    static unsigned char empty = 0;
    return b.empty() ? &empty : const_cast<std::uint8_t*>(b.data());
}

SecretBytes run(int mode, ByteView key, ByteView salt, ByteView info, std::size_t length) {
    openssl::KdfCtx ctx(EVP_KDF_CTX_new(openssl::hkdf()));
    if (!ctx) throw CryptoError(CryptoError::Kind::library, "HKDF");
    // The array is non-const because the parameter constructor takes a char pointer; a size of 0
    // lets OpenSSL measure the string up to its terminator.
    char digest[] = "SHA256";
    // There are five slots: mode, digest, key, salt or info, and the end marker.
    OSSL_PARAM params[5];
    std::size_t n = 0;
    params[n++] = OSSL_PARAM_construct_int(OSSL_KDF_PARAM_MODE, &mode);
    params[n++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
    params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, in(key), key.size());
    if (mode == EVP_KDF_HKDF_MODE_EXTRACT_ONLY)
        params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, in(salt), salt.size());
    else
        params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, in(info), info.size());
    params[n] = OSSL_PARAM_construct_end();
    SecretBytes out(length);
    // Zero-length output returns an empty buffer without calling the library, although the context
    // has already been created.
    if (length == 0) return out;
    if (EVP_KDF_derive(ctx.get(), out.data(), out.size(), params) != 1)
        throw CryptoError(CryptoError::Kind::library, "HKDF");
    return out;
}

}  // namespace

SecretBytes extract(ByteView salt, ByteView inputKeyMaterial) {
    // Extraction always yields prkLength = 32 bytes, the size of a SHA-256 output.
    return run(EVP_KDF_HKDF_MODE_EXTRACT_ONLY, inputKeyMaterial, salt, {}, prkLength);
}

SecretBytes expand(ByteView prk, ByteView info, std::size_t length) {
    return run(EVP_KDF_HKDF_MODE_EXPAND_ONLY, prk, {}, info, length);
}

SecretBytes derive(ByteView inputKeyMaterial, ByteView salt, ByteView info, std::size_t length) {
    // The PRK is kept as SecretBytes and lives only for the duration of this call.
    const SecretBytes prk = extract(salt, inputKeyMaterial);
    return expand(prk, info, length);
}

}  // namespace aidra::Hkdf
