/*
 * Splits an address into scheme, user, password, host, port, path, query and fragment, and puts
 * such components back into one address text. split takes the fragment and then the query off the
 * right end, then the scheme and the "//" authority off the left; splitAuthority checks the
 * authority, and what is left becomes the path. Each piece is checked against the character
 * classes in the helpers below. text() goes the other way and refuses components whose text would
 * split back differently. queryItems percent-decodes each name and value through percentDecoded,
 * which also requires strict UTF-8.
 */
#include "core/text/AddressComponents.hpp"

#include <cctype>

#include "core/text/UnicodeText.hpp"

namespace aidra {

namespace {

bool isUnreserved(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(char c) { return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos; }
bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Every character is unreserved, a sub-delimiter, one of `extra`, or a valid escape.
bool allowed(std::string_view s, std::string_view extra) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '%') {
            // A "%" needs two hex digits after it, so "%4" at the end or "%G1" fails; i += 2 skips
            // them, so that "%41" is checked as one escape.
            if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) return false;
            i += 2;
            continue;
        }
        if (!isUnreserved(c) && !isSubDelim(c) && extra.find(c) == std::string_view::npos) return false;
    }
    return true;
}

// A letter first, then only letters, digits, "+", "-" or ".": "" and "1ab" fail, "git+ssh" passes.
bool validScheme(std::string_view s) {
    if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    return true;
}

// Only called after isHex has passed, so anything that is neither a digit nor a lower-case letter
// is taken as A to F.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

bool splitAuthority(std::string_view authority, AddressComponents& out) {
    // User info is checked with allowed(info, ":"), which refuses "@", so an authority with two
    // "@" fails. The password starts after the first ":", so it may itself hold ":".
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
        std::string_view info = authority.substr(0, at);
        authority = authority.substr(at + 1);
        if (!allowed(info, ":")) return false;
        if (auto colon = info.find(':'); colon != std::string_view::npos) {
            out.user = std::string(info.substr(0, colon));
            out.password = std::string(info.substr(colon + 1));
        } else {
            out.user = std::string(info);
        }
    }
    std::string_view host = authority;
    std::string_view port;
    bool hasPort = false;
    // A bracketed literal keeps its brackets in host. Inside them only hex digits, ":" and "." may
    // appear. After "]" only ":port" or nothing may follow, so "[::1]x" fails.
    if (!authority.empty() && authority[0] == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return false;
        host = authority.substr(0, close + 1);
        const std::string_view literal = host.substr(1, host.size() - 2);
        if (literal.empty()) return false;
        for (char c : literal)
            if (!isHex(c) && c != ':' && c != '.') return false;
        std::string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') return false;
            port = rest.substr(1);
            hasPort = true;
        }
    } else {
        if (auto colon = authority.find(':'); colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
            hasPort = true;
        }
        // Hosts take no escapes here: a strict splitter refuses what it would have to guess.
        for (char c : host)
            if (!isUnreserved(c) && !isSubDelim(c)) return false;
    }
    out.host = std::string(host);
    // The range test runs after every digit, so the value stops growing before it can overflow:
    // "65536" fails at its last digit, "99999999999" at its fifth.
    if (hasPort && !port.empty()) {
        int value = 0;
        for (char c : port) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
            value = value * 10 + (c - '0');
            if (value > 65535) return false;
        }
        out.port = value;
    }
    // An empty port ("host:") is allowed by the generic syntax and means none.
    return true;
}

}  // namespace

// The fragment is taken first, so "a#b?c" has fragment "b?c" and no query.
std::optional<AddressComponents> AddressComponents::split(std::string_view address) {
    AddressComponents out;
    std::string_view rest = address;
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        out.fragment = std::string(rest.substr(hash + 1));
        if (!allowed(*out.fragment, ":@/?")) return std::nullopt;
        rest = rest.substr(0, hash);
    }
    if (auto question = rest.find('?'); question != std::string_view::npos) {
        out.query = std::string(rest.substr(question + 1));
        if (!allowed(*out.query, ":@/?")) return std::nullopt;
        rest = rest.substr(0, question);
    }
    // A scheme is only taken when no "/" comes before the first ":": "a/b:c" is all path,
    // "relay:8443" gives scheme "relay" and path "8443". A candidate that is not a valid scheme,
    // as in "1x:y", fails the split rather than becoming path.
    if (auto colon = rest.find(':'); colon != std::string_view::npos) {
        std::string_view candidate = rest.substr(0, colon);
        if (candidate.find('/') == std::string_view::npos) {
            if (!validScheme(candidate)) return std::nullopt;
            out.scheme = std::string(candidate);
            rest = rest.substr(colon + 1);
        }
    }
    if (rest.starts_with("//")) {
        rest = rest.substr(2);
        const auto slash = rest.find('/');
        const std::string_view authority = rest.substr(0, slash);
        if (!splitAuthority(authority, out)) return std::nullopt;
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    }
    if (!allowed(rest, ":@/")) return std::nullopt;
    out.path = std::string(rest);
    return out;
}

std::optional<std::string> AddressComponents::text() const {
    std::string out;
    if (scheme) {
        if (!validScheme(*scheme)) return std::nullopt;
        out += *scheme + ":";
    }
    if (host) {
        // A host followed by a relative path would run into it: host "h" and path "p" would read
        // back as host "hp".
        if (!path.empty() && path[0] != '/') return std::nullopt;
        out += "//";
        if (user) out += *user + (password ? ":" + *password : "") + "@";
        else if (password) return std::nullopt;
        out += *host;
        if (port) out += ":" + std::to_string(*port);
    } else {
        if (user || password || port) return std::nullopt;
        // Without a host, a path starting with "//" would read back as an authority.
        if (path.starts_with("//")) return std::nullopt;
    }
    out += path;
    if (query) out += "?" + *query;
    if (fragment) out += "#" + *fragment;
    return out;
}

// Escapes are decoded into bytes first, and the result is then checked as a whole. So "%C3%A9"
// gives "é", but "%FF" or a lone "%C3" fails.
std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return std::nullopt;
        out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
        i += 2;
    }
    if (!unicodeText::isValidUTF8(out)) return std::nullopt;
    return out;
}

// Items are split at every "&", and each item at its first "=". An empty query gives no items.
// "a=1&b" gives ("a", "1") and ("b", none), "x=1=2" gives value "1=2", and "a&" ends with an item
// whose name is "". "+" is kept as it is, not turned into a space.
std::optional<std::vector<std::pair<std::string, std::optional<std::string>>>> queryItems(std::string_view query) {
    std::vector<std::pair<std::string, std::optional<std::string>>> items;
    if (query.empty()) return items;
    std::size_t start = 0;
    // The test is "<=" so that an empty last item, after a trailing "&", is still read. The loop
    // stops once start passes the end (end + 1 > size).
    while (start <= query.size()) {
        const auto end = std::min(query.find('&', start), query.size());
        const std::string_view item = query.substr(start, end - start);
        const auto eq = item.find('=');
        auto name = percentDecoded(item.substr(0, eq));
        if (!name) return std::nullopt;
        std::optional<std::string> value;
        if (eq != std::string_view::npos) {
            value = percentDecoded(item.substr(eq + 1));
            if (!value) return std::nullopt;
        }
        items.emplace_back(std::move(*name), std::move(value));
        start = end + 1;
    }
    return items;
}

// Any number of "[" or "]" is stripped from either end before the exact comparison: "[::1]"
// matches "::1".
bool isLoopbackHost(std::string_view host) {
    while (!host.empty() && (host.front() == '[' || host.front() == ']')) host.remove_prefix(1);
    while (!host.empty() && (host.back() == '[' || host.back() == ']')) host.remove_suffix(1);
    return host == "localhost" || host == "127.0.0.1" || host == "::1";
}

}  // namespace aidra
