// Whether the build's update settings may start the updater: the feed address and the
// signing key, case by case.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "console/service/ServerEndpoint.hpp"
#include "core/proto/Base64.hpp"
#include "ui/update/ConsoleUpdateConfiguration.hpp"
#include "ui/update/UpdateSettings.hpp"
#include "ui/update/UpdateVersion.hpp"

namespace aidra::ui {
namespace {

// Thirty-two bytes of 7, base64-encoded, is the key every feed row is paired with and the one
// accepted row in the key table. The shorter, longer and unpadded key rows are built from it or
// beside it.
const std::string kKey = Base64::encode(Bytes(32, 7));

// Builds an https address on the given host. The default path is the one the valid rows use, so a
// row that changes only the host or only the path differs from a valid feed in that one part.
std::string feedOn(const std::string& host, const std::string& rest = "/updates/console/appcast.xml") {
    return "https://" + host + rest;
}

// Each row differs from a valid production feed in one part: the scheme or its case, user info,
// host spelling or subdomain, the exact path and its case, a trailing slash, a query, a fragment
// or a trailing space.
TEST(ConsoleUpdateConfiguration, FeedAddressTable) {
    const std::string production = ServerEndpoint::production().host();
    const std::string uat = ServerEndpoint::uat().host();
    // Only the first letter of the production host is upper-cased, so its row shows that the host
    // comparison is case-sensitive. The cast to unsigned char keeps std::toupper defined for bytes
    // above 127.
    std::string upper = production;
    upper[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[0])));
    const struct {
        std::optional<std::string> feed;
        bool valid;
    } cases[] = {
        {feedOn(production), true},
        {feedOn(uat), true},
        {feedOn(production + ":8443"), true},  // the port is not examined
        {std::nullopt, false},
        {"http://" + production + "/updates/console/appcast.xml", false},
        {"HTTPS://" + production + "/updates/console/appcast.xml", false},
        {feedOn(upper), false},
        {feedOn(production, "/updates/console/appcast.xml/"), false},
        {feedOn(production, "/updates/console/appcast.xml?"), false},  // an empty query counts
        {feedOn(production, "/updates/console/appcast.xml?canal=beta"), false},
        {feedOn(production, "/updates/console/appcast.xml#"), false},
        {feedOn("technicien@" + production), false},
        {feedOn("@" + production), false},  // an empty user name counts
        {feedOn("u:secret@" + production), false},
        {feedOn("updates." + production), false},
        {feedOn("aidra.example.com"), false},
        {feedOn(production, "/updates/console/Appcast.xml"), false},
        {feedOn(production, ""), false},
        {feedOn(production, "/updates/console/appcast.xml ") , false},  // does not split
        {"/updates/console/appcast.xml", false},
    };
    // The feed is streamed with each failure so the failing row can be told apart; a missing feed
    // prints as (none).
    for (const auto& c : cases)
        EXPECT_EQ(ConsoleUpdateConfiguration::isValid(c.feed, kKey), c.valid) << c.feed.value_or("(none)");
}

// The feed is fixed to a valid production address, so every rejection here comes from the key:
// missing, empty, one byte short or long, with whitespace inside or around it, unpadded, or in the
// wrong alphabet.
TEST(ConsoleUpdateConfiguration, SigningKeyTable) {
    const auto feed = feedOn(ServerEndpoint::production().host());
    const std::string key = kKey;
    const struct {
        std::optional<std::string> key;
        bool valid;
    } cases[] = {
        {key, true},
        {std::nullopt, false},
        {"", false},
        {Base64::encode(Bytes(31, 7)), false},
        {Base64::encode(Bytes(33, 7)), false},
        {key.substr(0, 20) + "\n" + key.substr(20), false},
        {key + "\n", false},
        {" " + key, false},
        {key.substr(0, key.size() - 1), false},  // the padding is required
        {std::string(43, '-') + "=", false},      // base64url is not base64
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConsoleUpdateConfiguration::isValid(feed, c.key), c.valid) << c.key.value_or("(none)");
}

// An empty build value becomes an absent optional, not an empty string, so the check refuses it as
// it refuses a missing setting. Non-empty values are kept as given, even ones like these that
// isValid would refuse.
TEST(ConsoleUpdateConfiguration, EmptyBuildValuesCountAsMissing) {
    const auto none = UpdateSettings::ofBuild("", "");
    EXPECT_FALSE(none.feedAddress);
    EXPECT_FALSE(none.publicKey);
    EXPECT_FALSE(ConsoleUpdateConfiguration::isValid(none.feedAddress, none.publicKey));
    const auto given = UpdateSettings::ofBuild("https://a/b", "k");
    EXPECT_EQ(given.feedAddress, "https://a/b");
    EXPECT_EQ(given.publicKey, "k");
}

// Rejected: empty parts, a prefix or suffix, a fifth part, a bare ten-digit number, a leading
// space and a comma separator.
TEST(UpdateVersion, ParsesAndCompares) {
    for (const char* bad : {"", "1.", ".1", "1..2", "v1.2", "1.2.3.4.5", "1.2-beta", "1234567890", " 1.2", "1,2"})
        EXPECT_FALSE(UpdateVersion::parse(bad)) << bad;
    const auto v = [](const char* t) { return *UpdateVersion::parse(t); };
    EXPECT_EQ(v("0.1.0").text(), "0.1.0");
    // Missing trailing parts compare as zero, so 1.2 equals 1.2.0.
    EXPECT_EQ(v("1.2"), v("1.2.0"));
    EXPECT_LT(v("0.1.0"), v("0.1.1"));
    EXPECT_LT(v("0.9.0"), v("0.10.0"));  // numbers, not text
    // Comparison is part by part from the left, so 1 beats 0 before the later 99s are looked at.
    EXPECT_GT(v("1.0"), v("0.99.99.99"));
    // The extra part 1 is above the implied 0, so the four-part version is greater.
    EXPECT_LT(v("1.2.3"), v("1.2.3.1"));
}

}  // namespace
}  // namespace aidra::ui
