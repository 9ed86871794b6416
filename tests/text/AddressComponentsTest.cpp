/*
 * Checks that AddressComponents::split breaks an address into scheme, credentials, host, port,
 * path, query and fragment, or returns no value for malformed input, and that text() rebuilds the
 * original. It also covers absent versus empty components, bracketed IPv6 hosts, strict UTF-8
 * percent-decoding through percentDecoded and queryItems, and which host spellings isLoopbackHost
 * accepts.
 */
#include <gtest/gtest.h>

#include "core/text/AddressComponents.hpp"

using namespace aidra;

TEST(AddressComponents, SplitsStrictly) {
    auto c = AddressComponents::split("wss://u:p@Host.example:8443/a/b?q=1#f");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->scheme, "wss");
    EXPECT_EQ(c->user, "u");
    EXPECT_EQ(c->password, "p");
    EXPECT_EQ(c->host, "Host.example");
    EXPECT_EQ(c->port, 8443);
    EXPECT_EQ(c->path, "/a/b");
    EXPECT_EQ(c->query, "q=1");
    EXPECT_EQ(c->fragment, "f");
    EXPECT_EQ(c->text(), "wss://u:p@Host.example:8443/a/b?q=1#f");
    // Each input must be refused whole rather than partly parsed: a space in the host, an
    // out-of-range or non-numeric port, a broken escape, a non-ASCII host, a scheme starting with
    // a digit, a control byte, an unclosed or empty IPv6 bracket, and an escape inside the host.
    for (const char* bad : {"https://a b", "https://a:99999", "https://a:x", "https://a/%zz", "https://é.ch", "1x://a",
                            "https://a/\x01", "https://[::1", "https://[]:80", "https://a%41.ch"})
        EXPECT_EQ(AddressComponents::split(bad), std::nullopt) << bad;
}

TEST(AddressComponents, AbsentEmptyAndDefaultedComponents) {
    const auto bare = AddressComponents::split("https://h");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->query, std::nullopt);
    EXPECT_EQ(bare->fragment, std::nullopt);
    EXPECT_EQ(bare->port, std::nullopt);
    // Empty user, query and fragment come back as empty strings, not as absent, so a caller can
    // tell a bare "?" from no "?"; an empty port stays absent.
    const auto empties = AddressComponents::split("https://@h:?#");
    ASSERT_TRUE(empties);
    EXPECT_EQ(empties->user, "");
    EXPECT_EQ(empties->port, std::nullopt);  // "h:" has no port
    EXPECT_EQ(empties->query, "");
    EXPECT_EQ(empties->fragment, "");
    const auto v6 = AddressComponents::split("http://[::1]:8787");
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->host, "[::1]");
    EXPECT_EQ(v6->port, 8787);
}

// Percent-decoding yields strict UTF-8 or nothing: overlong forms, surrogates
// and values past U+10FFFF are refused like broken escapes.
TEST(AddressComponents, PercentDecodingIsStrictUTF8) {
    EXPECT_EQ(percentDecoded("a%20b%C3%A9"), "a bé");
    EXPECT_EQ(percentDecoded("%F0%9F%98%80"), "\U0001F600");
    for (const char* bad : {"%C0%80", "%C1%BF", "%E0%80%80", "%ED%A0%80", "%F4%90%80%80", "%F5%80%80%80", "%FF",
                            "%C3", "%2", "%zz"})
        EXPECT_EQ(percentDecoded(bad), std::nullopt) << bad;
    // One bad escape in any value fails the whole query, not just that item.
    EXPECT_EQ(queryItems("code=1&origin=%ED%A0%80"), std::nullopt);
    const auto items = queryItems("a=1&b&c=%3D");
    ASSERT_TRUE(items);
    EXPECT_EQ(items->size(), 3u);
    EXPECT_EQ((*items)[1].second, std::nullopt);
    EXPECT_EQ((*items)[2].second, "=");
}

TEST(AddressComponents, LoopbackHosts) {
    for (const char* host : {"localhost", "127.0.0.1", "::1", "[::1]"}) EXPECT_TRUE(isLoopbackHost(host)) << host;
    for (const char* host : {"LOCALHOST", "127.0.0.2", "example.com", "", "[::2]"}) EXPECT_FALSE(isLoopbackHost(host)) << host;
}
