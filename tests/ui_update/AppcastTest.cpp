// The update feed as it comes from the network: what is taken, what is skipped, and that
// nothing in it is guessed at.
#include <gtest/gtest.h>

#include <random>

#include "AppcastFixtures.hpp"
#include "ui/update/Appcast.hpp"

namespace aidra::ui {
namespace {

using testing::FeedEntry;
using testing::feedOf;

// 64 bytes is the signature length the parser takes; a 63-byte signature is skipped below. The
// byte values are not checked by parse.
const std::string kSignature = Base64::encode(Bytes(64, 9));

// The defaults give an item that parse accepts, so each test only changes the field it is about.
FeedEntry entry(std::string version, std::string url = "https://dl.ostrel.ch/aidra-console", std::string length = "1000") {
    return {std::move(version), std::move(url), std::move(length), kSignature};
}

// Items come back in feed order. The length text becomes an integer and the signature is decoded
// from base64.
TEST(Appcast, TakesUsableLinuxItemsInOrder) {
    const auto items = Appcast::parse(feedOf({entry("0.2.0"), entry("0.3.1", "https://dl.ostrel.ch/b", "42")}));
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 2u);
    EXPECT_EQ((*items)[0].version.text(), "0.2.0");
    EXPECT_EQ((*items)[1].programAddress, "https://dl.ostrel.ch/b");
    EXPECT_EQ((*items)[1].length, 42u);
    EXPECT_EQ((*items)[1].signature, Bytes(64, 9));
}

// Each bad entry sits next to a good 0.2.0 item, so parse still succeeds and the only item left
// must be the good one. This shows the bad item is dropped alone, not the whole feed.
TEST(Appcast, SkipsItemsThatLackOrBreakAnything) {
    auto otherOS = entry("0.5.0");
    otherOS.os = "macos";
    auto badSignature = entry("0.5.0");
    badSignature.signature = Base64::encode(Bytes(63, 9));
    auto noSignature = entry("0.5.0");
    noSignature.signature = "";
    const FeedEntry skipped[] = {
        otherOS,
        badSignature,
        noSignature,
        entry("0.5.0", "http://dl.ostrel.ch/a"),            // not https
        entry("0.5.0", "https://user@dl.ostrel.ch/a"),      // a user in the address
        entry("0.5.0", "file:///tmp/aidra-console"),
        entry("0.5.0", "https://dl.ostrel.ch/a", "0"),
        entry("0.5.0", "https://dl.ostrel.ch/a", "-5"),
        entry("0.5.0", "https://dl.ostrel.ch/a", "12kB"),
        entry("0.5.0", "https://dl.ostrel.ch/a", std::to_string(Appcast::maxProgramBytes + 1)),
        entry("0.5.0-beta"),
        entry(""),
    };
    for (const auto& e : skipped) {
        const auto items = Appcast::parse(feedOf({e, entry("0.2.0")}));
        ASSERT_TRUE(items) << testing::enclosureOf(e);
        ASSERT_EQ(items->size(), 1u) << testing::enclosureOf(e);
        EXPECT_EQ(items->front().version.text(), "0.2.0");
    }
}

// With two enclosures the item is dropped whole rather than one of them being picked. The feed is
// still accepted, and the result is an empty list, not a failure.
TEST(Appcast, AnItemWithTwoProgramsIsSkipped) {
    const std::string xml =
        "<rss xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel><item>"
        "<sparkle:version>0.4.0</sparkle:version>" +
        testing::enclosureOf(entry("0.4.0")) + testing::enclosureOf(entry("0.4.0", "https://evil.example/x")) +
        "</item></channel></rss>";
    const auto items = Appcast::parse(xml);
    ASSERT_TRUE(items);
    EXPECT_TRUE(items->empty());
}

// These fail as documents (no value), unlike a skipped item: an empty string, text that is not
// XML, a root that is not rss, unbalanced tags, an entity declared in a DOCTYPE, and one byte over
// maxFeedBytes.
TEST(Appcast, RefusesDocumentsThatAreNotAFeed) {
    const std::string entity =
        "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY v \"0.9.0\">]>"
        "<rss xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel><item>"
        "<sparkle:version>&v;</sparkle:version>" +
        testing::enclosureOf(entry("0.9.0")) + "</item></channel></rss>";
    for (const std::string& xml : {std::string(), std::string("not xml"), std::string("<feed/>"),
                                   std::string("<rss><channel><item></channel></rss>"), entity,
                                   std::string(Appcast::maxFeedBytes + 1, ' ')})
        EXPECT_FALSE(Appcast::parse(xml)) << xml.substr(0, 80);
}

// newest takes the highest version strictly above the current one. From 0.1.0 that is 0.3.0 over
// 0.2.9. At 0.3.0 there is none, and at 1.0 every item is older.
TEST(Appcast, NewestIsStrictlyNewerThanTheRunningVersion) {
    const auto items = *Appcast::parse(feedOf({entry("0.1.0"), entry("0.3.0"), entry("0.2.9"), entry("0.0.5")}));
    EXPECT_EQ(Appcast::newest(items, *UpdateVersion::parse("0.1.0"))->version.text(), "0.3.0");
    EXPECT_FALSE(Appcast::newest(items, *UpdateVersion::parse("0.3.0")));  // equal is not newer
    EXPECT_FALSE(Appcast::newest(items, *UpdateVersion::parse("1.0")));
}

// Random damage to a good feed never crashes the reader, and whatever it still takes
// keeps the item rules.
TEST(Appcast, DamagedFeedsKeepTheRules) {
    const std::string good = feedOf({entry("0.2.0"), entry("0.3.0", "https://dl.ostrel.ch/b", "77")});
    // A fixed seed gives every run the same damage, so a failure can be repeated.
    std::mt19937 random(20240611);
    for (int round = 0; round < 3000; ++round) {
        std::string xml = good;
        // One to four edits per round. Each either overwrites a byte with any value, erases 1 to 8
        // bytes, or inserts a copy of 1 to 16 bytes taken from elsewhere in the feed.
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = random() % xml.size();
            switch (random() % 3) {
                case 0: xml[at] = static_cast<char>(random() % 256); break;
                case 1: xml.erase(at, 1 + random() % 8); break;
                default: xml.insert(at, xml.substr(random() % xml.size(), 1 + random() % 16)); break;
            }
            // Keeps the text non-empty, so the next random() % xml.size() never divides by zero.
            if (xml.empty()) xml = "<";
        }
        const auto items = Appcast::parse(xml);
        // A refused document is acceptable here; only items that parse still returns must keep the
        // rules.
        if (!items) continue;
        for (const auto& item : *items) {
            EXPECT_EQ(item.signature.size(), 64u);
            EXPECT_GT(item.length, 0u);
            EXPECT_LE(item.length, Appcast::maxProgramBytes);
            EXPECT_EQ(item.programAddress.rfind("https://", 0), 0u);
        }
    }
}

}  // namespace
}  // namespace aidra::ui
