/*
 * Maps the URL-safe alphabet onto standard base64 and back, dropping padding when encoding and
 * restoring it before strict decoding.
 */
#include "core/proto/Base64URL.hpp"

#include "core/proto/Base64.hpp"

namespace aidra::Base64URL {

std::string encode(ByteView bytes) {
    std::string s = Base64::encode(bytes);
    for (char& c : s) {
        if (c == '+') c = '-';
        else if (c == '/') c = '_';
    }
    while (!s.empty() && s.back() == '=') s.pop_back();
    return s;
}

std::optional<Bytes> decode(std::string_view text) {
    std::string s(text);
    for (char& c : s) {
        if (c == '-') c = '+';
        else if (c == '_') c = '/';
    }
    while (s.size() % 4 != 0) s.push_back('=');
    return Base64::decode(s);
}

}  // namespace aidra::Base64URL
