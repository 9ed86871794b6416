/*
 * Table-driven tests of EnrolmentInvitation. link builds the console's enrolment link from a
 * service address and a code. parse accepts an invitation address only when its fragment holds
 * exactly a code and an origin matching the relay's service. nullopt marks a refused input.
 */
#include <gtest/gtest.h>

#include "core/identity/EnrolmentInvitation.hpp"

using namespace aidra;
namespace EI = EnrolmentInvitation;

TEST(EnrolmentInvitation, LinksFromServiceAddresses) {
    struct Case {
        std::string service, code;
        std::optional<std::string> link;
    };
    // The host is lowercased, default ports 443 and 80 are dropped, and a bare trailing slash is
    // allowed. Plain http passes only for loopback hosts. A path, an empty query or fragment, user
    // info, or a code that is not exactly six ASCII digits all give nullopt.
    const std::vector<Case> cases = {
        {"https://Aidra.Example.CH:443/", "123456", "https://aidra.example.ch/rattachement/#code=123456"},
        {"https://aidra.example.ch:8443", "000000", "https://aidra.example.ch:8443/rattachement/#code=000000"},
        {"http://127.0.0.1:8787", "123456", "http://127.0.0.1:8787/rattachement/#code=123456"},
        {"http://localhost:80/", "123456", "http://localhost/rattachement/#code=123456"},
        {"http://[::1]:8787", "123456", "http://[::1]:8787/rattachement/#code=123456"},
        {"http://aidra.example.ch", "123456", std::nullopt},
        {"HTTPS://aidra.example.ch", "123456", std::nullopt},
        {"ftp://aidra.example.ch", "123456", std::nullopt},
        {"aidra.example.ch", "123456", std::nullopt},
        {"https://aidra.example.ch/console", "123456", std::nullopt},
        {"https://aidra.example.ch/?", "123456", std::nullopt},
        {"https://aidra.example.ch/#", "123456", std::nullopt},
        {"https://u@aidra.example.ch", "123456", std::nullopt},
        {"https://u:p@aidra.example.ch", "123456", std::nullopt},
        {"https://aidra.example.ch", "12345", std::nullopt},
        {"https://aidra.example.ch", "1234567", std::nullopt},
        {"https://aidra.example.ch", "12345a", std::nullopt},
        {"https://aidra.example.ch", "\u0661\u0662\u0663\u0664\u0665\u0666", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(EI::link(c.service, c.code), c.link) << c.service << " " << c.code;
    // An empty string contains no non-digit.
    EXPECT_FALSE(EI::hasNonDigit(""));
    EXPECT_TRUE(EI::hasNonDigit("12 3"));
}

TEST(EnrolmentInvitation, ParsesOnlyInvitationsForTheRelaysService) {
    const std::string relay = "wss://aidra.example.ch/ws/agent";
    struct Case {
        std::string address;
        std::string relay;
        std::optional<std::string> code;
    };
    const std::string o = "origin=https://aidra.example.ch";
    const std::vector<Case> cases = {
        {"ostrel-aidra://enrol#code=123456&" + o, relay, "123456"},
        {"ostrel-aidra://enrol#" + o + "&code=123456", relay, "123456"},
        {"ostrel-aidra://enrol#code=123456&origin=https%3A%2F%2Faidra.example.ch", relay, "123456"},
        {"ostrel-aidra://enrol#code=123456&origin=https://aidra.example.ch:443", relay, "123456"},
        {"ostrel-aidra://enrol#code=123456&origin=https://AIDRA.example.ch", relay, "123456"},
        {"ostrel-aidra://enrol#code=123456&origin=http://127.0.0.1:8787", "ws://127.0.0.1:8787/ws/agent", "123456"},
        // Refused addresses.
        {"ostrel-aidra://enrol?code=123456&" + o, relay, std::nullopt},
        {"ostrel-aidra://enrol#code=123456&" + o + "&x=1", relay, std::nullopt},
        {"ostrel-aidra://enrol#code=123456&code=654321&" + o, relay, std::nullopt},
        {"ostrel-aidra://enrol#code=123456", relay, std::nullopt},
        {"ostrel-aidra://enrol#code&" + o, relay, std::nullopt},
        {"ostrel-aidra://enrol#code=12345&" + o, relay, std::nullopt},
        {"ostrel-aidra://enrol#code=123456&origin", relay, std::nullopt},
        {"ostrel-aidra://enrol#code=123456&origin=https://aidra.example.ch/x", relay, std::nullopt},
        {"ostrel-aidra://enrol#code=123456&origin=https://other.example.ch", relay, std::nullopt},
        {"ostrel-aidra://enrol:1#code=123456&" + o, relay, std::nullopt},
        {"ostrel-aidra://enrol/#code=123456&" + o, relay, std::nullopt},
        {"ostrel-aidra://u@enrol#code=123456&" + o, relay, std::nullopt},
        {"ostrel-aidra://ENROL#code=123456&" + o, relay, std::nullopt},
        {"Ostrel-Aidra://enrol#code=123456&" + o, relay, std::nullopt},
        {"https://enrol#code=123456&" + o, relay, std::nullopt},
        {"ostrel-aidra://enrol", relay, std::nullopt},
        {"ostrel-aidra://enrol#code=123456&origin=https://aidra.example.ch&", relay, std::nullopt},
        // Refused relay addresses.
        {"ostrel-aidra://enrol#code=123456&" + o, "wss://aidra.example.ch/ws/agent/", std::nullopt},
        {"ostrel-aidra://enrol#code=123456&" + o, "wss://aidra.example.ch/ws/viewer/", std::nullopt},
        {"ostrel-aidra://enrol#code=123456&" + o, "wss://aidra.example.ch/ws/agent?x", std::nullopt},
        {"ostrel-aidra://enrol#code=123456&" + o, "https://aidra.example.ch/ws/agent", std::nullopt},
        {"ostrel-aidra://enrol#code=123456&origin=http://aidra.example.ch", "ws://aidra.example.ch/ws/agent", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(EI::parse(c.address, c.relay), c.code) << c.address << " @ " << c.relay;

    // 512 bytes pass, 513 do not: the origin's port is padded with leading zeros.
    const std::string head = "code=123456&origin=https://aidra.example.ch:";
    // The fragment length after '#' equals bytes: head is 44 characters, and 512 gives 465 zeros
    // plus "443". The port value stays 443 either way, so only the length decides.
    const auto withFragmentOf = [&](std::size_t bytes) {
        return "ostrel-aidra://enrol#" + head + std::string(bytes - head.size() - 3, '0') + "443";
    };
    EXPECT_EQ(EI::parse(withFragmentOf(512), relay), "123456");
    EXPECT_EQ(EI::parse(withFragmentOf(513), relay), std::nullopt);
}
