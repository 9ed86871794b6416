/*
 * Tests that ServerEndpoint::parse turns typed text into one normalized base URL, or refuses it
 * with the error kind and payload of the first rule it breaks. They also check that error
 * descriptions keep the production address in every language, and that presets have the expected
 * names, origins and equality. Further tests cover the addresses derived from an endpoint,
 * including ticket checks, and show that a stored keyed record passes through the same parser.
 * parseOutcome folds success and failure into one Outcome, so each table row is checked with three
 * plain comparisons.
 */
#include "console/service/ServerEndpoint.hpp"

#include "aidra/BuildConfig.hpp"
#include "core/l10n/AidraLocalization.hpp"

#include <gtest/gtest.h>

using aidra::ServerEndpoint;
using Kind = ServerEndpoint::ParseError::Kind;

namespace {

// On success only base is set and payload is empty; on a ParseError only kind and payload are set.
struct Outcome {
    std::optional<std::string> base;
    std::optional<Kind> kind;
    std::string payload;
};

// Only ParseError is caught; any other exception leaves the test and fails it.
Outcome parseOutcome(const std::string& text) {
    try {
        return {ServerEndpoint::parse(text).baseURL(), std::nullopt, {}};
    } catch (const ServerEndpoint::ParseError& e) {
        return {std::nullopt, e.kind(), e.payload()};
    }
}

}  // namespace

// In the order of the checks: the first rule an address breaks names the error.
TEST(ServerEndpoint, ParseTable) {
    // This row's expected payload goes through tr, unlike the literal payloads of the other rows,
    // so it matches whatever the current language gives.
    const std::string params = aidra::tr("paramètres");
    // Defaults let a success row give only text and base; a failing row leaves base empty.
    struct Case {
        std::string text;
        std::optional<std::string> base;
        std::optional<Kind> kind = std::nullopt;
        std::string payload = {};
    };
    const Case cases[] = {
        {"", {}, Kind::empty},
        {" \n\t ", {}, Kind::empty},
        {"Support.Example.COM", "https://support.example.com"},
        {"  support.example.com:8443/// \n", "https://support.example.com:8443"},
        {"https://support.example.com/", "https://support.example.com"},
        {"HTTPS://Support.Example.com", "https://support.example.com"},
        {"https://support.example.com:443", "https://support.example.com:443"},
        {"http://127.0.0.1:8787", "http://127.0.0.1:8787"},
        {"http://127.0.0.1:9", "http://127.0.0.1:9"},
        {"http://localhost", "http://localhost"},
        {"http://[::1]:8787", "http://[::1]:8787"},
        {"127.0.0.1:8787", "https://127.0.0.1:8787"},
        {"https://exa mple.com", {}, Kind::unreadable},
        {"https://", {}, Kind::unreadable},
        {"https://:8443", {}, Kind::unreadable},
        {"https://host:port", {}, Kind::unreadable},
        {"https://host:70000", {}, Kind::unreadable},
        {"mailto:someone@example.com", {}, Kind::unexpectedComponent, "identifiants"},
        {"https://[::1", {}, Kind::unreadable},
        {"https://a/b c", {}, Kind::unreadable},
        {"ftp://files.example.com", {}, Kind::unsupportedScheme, "ftp"},
        {"FTP://user@files.example.com", {}, Kind::unsupportedScheme, "ftp"},
        {"https://user:pw@example.com/console", {}, Kind::unexpectedComponent, "identifiants"},
        {"https://example.com/console?x#y", {}, Kind::unexpectedComponent, "chemin"},
        {"https://example.com?", {}, Kind::unexpectedComponent, params},
        {"https://example.com?a=1#y", {}, Kind::unexpectedComponent, params},
        {"https://example.com#", {}, Kind::unexpectedComponent, "ancre"},
        {"http://Support.Example.com", {}, Kind::cleartextToRemoteHost, "support.example.com"},
        {"http://127.0.0.2", {}, Kind::cleartextToRemoteHost, "127.0.0.2"},
        {"http://user@support.example.com", {}, Kind::unexpectedComponent, "identifiants"},
    };
    // Each check prints the input, so a failing row names itself. Checking all three fields
    // catches a right kind with a wrong payload.
    for (const auto& c : cases) {
        const Outcome o = parseOutcome(c.text);
        EXPECT_EQ(o.base, c.base) << c.text;
        EXPECT_EQ(o.kind, c.kind) << c.text;
        EXPECT_EQ(o.payload, c.payload) << c.text;
    }
}

// The scheme error fills "ftp" into the translated template. The example sentence must keep the
// production address unchanged in each language's translation.
TEST(ServerEndpoint, ParseErrorDescriptionsInEveryLanguage) {
    EXPECT_EQ(ServerEndpoint::ParseError(Kind::unsupportedScheme, "ftp").description(),
              aidra::tr("Le schéma « {0} » n’est pas accepté : l’adresse doit commencer par https://.", {"ftp"}));
    const std::string unreadable = ServerEndpoint::ParseError(Kind::unreadable).description();
    EXPECT_NE(unreadable.find(aidra::build::kProductionService), std::string::npos) << unreadable;
    for (auto language : aidra::AidraLanguage::allCases()) {
        const auto t = aidra::AidraLocalization::translate(
            std::string("Cette adresse n’est pas lisible. Exemple : ") + aidra::build::kProductionService, {}, language);
        EXPECT_NE(t.find(aidra::build::kProductionService), std::string::npos) << language.rawValue();
    }
}

TEST(ServerEndpoint, PresetsDisplayNamesAndOrigins) {
    const auto& production = ServerEndpoint::production();
    EXPECT_EQ(production.baseURL(), aidra::build::kProductionService);
    EXPECT_TRUE(production.isProduction());
    EXPECT_EQ(production.displayName(), aidra::tr("Production"));
    // The UAT name is compared untranslated, unlike the other two preset names.
    EXPECT_EQ(ServerEndpoint::uat().displayName(), "UAT");
    EXPECT_FALSE(ServerEndpoint::uat().isProduction());
    EXPECT_EQ(ServerEndpoint::localDevelopment().baseURL(), "http://127.0.0.1:8787");
    EXPECT_EQ(ServerEndpoint::localDevelopment().displayName(), aidra::tr("Développement local"));
    // Any loopback host gets the local development name, even with a port other than the preset's
    // 8787.
    EXPECT_EQ(ServerEndpoint::parse("http://[::1]:1").displayName(), aidra::tr("Développement local"));
    EXPECT_EQ(ServerEndpoint::parse("support.example.com").displayName(), "support.example.com");

    EXPECT_EQ(ServerEndpoint::localDevelopment().origin(), "http://127.0.0.1:8787");
    EXPECT_EQ(ServerEndpoint::parse("example.com").origin(), "https://example.com");
    EXPECT_EQ(ServerEndpoint::parse("example.com:443").origin(), "https://example.com:443");
    // An explicit default port stays part of the origin and of equality. A trailing slash does
    // not.
    EXPECT_NE(ServerEndpoint::parse("example.com:443"), ServerEndpoint::parse("example.com"));
    EXPECT_EQ(ServerEndpoint::parse("example.com/"), ServerEndpoint::parse("example.com"));

    // Matching is exact and case-sensitive: "LOCALHOST" fails. "::1" passes both bare and
    // bracketed. Empty and absent hosts are not loopback.
    for (const char* loopback : {"localhost", "127.0.0.1", "::1", "[::1]"}) EXPECT_TRUE(ServerEndpoint::isLoopback(loopback));
    for (const char* remote : {"LOCALHOST", "127.0.0.2", "example.com", ""}) EXPECT_FALSE(ServerEndpoint::isLoopback(remote));
    EXPECT_FALSE(ServerEndpoint::isLoopback(std::nullopt));
}

TEST(ServerEndpoint, DerivedAddresses) {
    const auto https = ServerEndpoint::parse("support.example.com");
    EXPECT_EQ(https.url("/api/me"), "https://support.example.com/api/me");
    EXPECT_EQ(https.consoleURL(), "https://support.example.com/console/");
    // An account part is added only for a UUID, in lowercase. An email or no argument gives the
    // plain profile anchor.
    EXPECT_EQ(https.profileURL(std::nullopt), "https://support.example.com/console/#profil");
    EXPECT_EQ(https.profileURL("someone@example.com"), "https://support.example.com/console/#profil");
    EXPECT_EQ(https.profileURL("0E2B2C4A-1111-4222-8333-0123456789AB"),
              "https://support.example.com/console/#profil&compte=0e2b2c4a-1111-4222-8333-0123456789ab");

    const std::string ok16(16, 'A'), ok128(128, 'f');
    struct Ticket {
        std::string ticket;
        bool valid;
    };
    // A valid ticket has 16 to 128 hex digits, in either case. Here 15 and 129 characters, a "g"
    // or the empty string fail.
    const Ticket tickets[] = {{ok16, true}, {ok128, true}, {"0123456789abcdefABCDEF", true}, {std::string(15, 'a'), false},
                              {std::string(129, 'a'), false}, {std::string(15, 'a') + "g", false}, {"", false}};
    for (const auto& t : tickets) {
        EXPECT_EQ(ServerEndpoint::isValidTicket(t.ticket), t.valid) << t.ticket;
        // viewerURL gives no address for exactly the tickets isValidTicket refuses.
        EXPECT_EQ(https.viewerURL(t.ticket).has_value(), t.valid) << t.ticket;
    }
    // https maps to wss and http to ws, with any explicit port kept.
    EXPECT_EQ(https.viewerURL(ok16), "wss://support.example.com/ws/viewer/" + ok16);
    EXPECT_EQ(ServerEndpoint::localDevelopment().viewerURL(ok16), "ws://127.0.0.1:8787/ws/viewer/" + ok16);
    EXPECT_EQ(ServerEndpoint::parse("support.example.com:8443").viewerURL(ok16), "wss://support.example.com:8443/ws/viewer/" + ok16);
}

// The keyed record goes through the same rules as a typed address.
TEST(ServerEndpoint, KeyedRecordIsReadThroughTheParser) {
    const auto e = ServerEndpoint::parse("support.example.com:8443");
    // A record written by keyedRecord reads back as an equal endpoint.
    EXPECT_EQ(ServerEndpoint::fromKeyedRecord(e.keyedRecord()), e);
    // Empty means the record was accepted; otherwise it holds the kind of the ParseError.
    const auto kindOf = [](const nlohmann::json& record) -> std::optional<Kind> {
        try {
            ServerEndpoint::fromKeyedRecord(record);
            return std::nullopt;
        } catch (const ServerEndpoint::ParseError& error) {
            return error.kind();
        }
    };
    EXPECT_EQ(kindOf({{"baseURL", "http://remote.example.com"}}), Kind::cleartextToRemoteHost);
    EXPECT_EQ(kindOf({{"baseURL", "https://example.com/path"}}), Kind::unexpectedComponent);
    // A non-string baseURL and a record that is not an object are both unreadable.
    EXPECT_EQ(kindOf({{"baseURL", 3}}), Kind::unreadable);
    EXPECT_EQ(kindOf(nlohmann::json::array()), Kind::unreadable);
}
