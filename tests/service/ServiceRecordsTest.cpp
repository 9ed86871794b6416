/*
 * Tests reading service JSON into records: RelayDate parsing and formatting, lifetime clamping,
 * hosts, session grants, enrolment tickets, the operator account, workspaces and access entries.
 * Data goes in two steps. readDTO parses text into a DTO and throws ProtoJSONError when the shape
 * is wrong. A from function then checks and cleans it. Hosts and access entries give an empty
 * optional for a bad element, which the caller skips. Grants and enrolment tickets throw
 * APIError::malformed with a detail. Fields are leniently cleaned and cut, identifiers lowercased,
 * and optional fields default when absent.
 */
#include "console/service/APIError.hpp"
#include "console/service/RelayDate.hpp"
#include "console/service/ServiceDTOs.hpp"
#include "console/service/ServiceRecords.hpp"
#include "console/service/WorkspaceRecords.hpp"
#include "core/l10n/AidraLocalization.hpp"
#include "core/proto/Base64URL.hpp"

#include <gtest/gtest.h>

using namespace aidra;
using namespace std::chrono;

namespace {

// Two spellings of one UUID. Records keep the lowercase form, so upper-case input checks that it
// is lowered.
const std::string kUUID = "0e2b2c4a-1111-4222-8333-0123456789ab";
const std::string kUpperUUID = "0E2B2C4A-1111-4222-8333-0123456789AB";

// Builds a UTC Date from calendar fields through sys_days; no time zone is involved.
Date at(int y, unsigned m, unsigned d, int h, int mi, int s) {
    return sys_days(year(y) / month(m) / day(d)) + hours(h) + minutes(mi) + seconds(s);
}

// A bad envelope makes readDTO throw. A bad element gives an empty optional and is skipped, so the
// kept hosts stay in service order.
std::vector<HostSummary> hostsFrom(const std::string& json) {
    std::vector<HostSummary> out;
    for (const auto& dto : readDTO<HostsDTO>(json).hosts)
        if (auto h = HostSummary::from(dto)) out.push_back(*h);
    return out;
}

// fields is added after the id and must begin with a comma: hostJSON(R"(,"name":5)") gives
// {"hosts":[{"id":"…","name":5}]}.
std::string hostJSON(const std::string& fields) { return R"({"hosts":[{"id":")" + kUUID + "\"" + fields + "}]}"; }

// Only APIError is caught. A ProtoJSONError from readDTO escapes and fails the test, and when
// nothing throws a failure is added and a placeholder returned.
APIError grantError(const std::string& json) {
    try {
        SessionGrant::from(readDTO<SessionGrantDTO>(json));
    } catch (const APIError& e) {
        return e;
    }
    ADD_FAILURE() << json;
    return APIError(APIError::Kind::unexpected, 0, std::nullopt, "");
}

}  // namespace

// Fractions are cut, not rounded: ".999" stays at :00, and a bare "." is accepted. Offsets are
// taken off: +02:00 gives 08:00 UTC, -01:30 gives 11:30. Spaces and tabs are trimmed, but a
// trailing newline, an offset without a colon, a missing zone, fullwidth digits, hour 24 and Feb
// 29 in a non-leap year are refused.
TEST(RelayDate, ParseTable) {
    struct Case {
        std::optional<std::string> text;
        std::optional<Date> expected;
    };
    const Case cases[] = {
        {"2024-05-01T10:00:00Z", at(2024, 5, 1, 10, 0, 0)},
        {"2024-05-01T10:00:00.123456Z", at(2024, 5, 1, 10, 0, 0)},
        {"2024-05-01T10:00:00.999Z", at(2024, 5, 1, 10, 0, 0)},
        {"2024-05-01T10:00:00.Z", at(2024, 5, 1, 10, 0, 0)},
        {"2024-05-01T10:00:00+02:00", at(2024, 5, 1, 8, 0, 0)},
        {"2024-05-01T10:00:00-01:30", at(2024, 5, 1, 11, 30, 0)},
        {" \t2024-05-01T10:00:00Z\t ", at(2024, 5, 1, 10, 0, 0)},
        {"2024-02-29T00:00:00Z", at(2024, 2, 29, 0, 0, 0)},
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"2024-05-01 10:00:00Z", std::nullopt},
        {"2024-05-01", std::nullopt},
        {"2024-05-01T10:00:00Z\n", std::nullopt},
        {"2023-02-29T00:00:00Z", std::nullopt},
        {"2024-05-01T24:00:00Z", std::nullopt},
        {"2024-05-01T10:00:00+0200", std::nullopt},
        {"2024-05-01T10:00:00", std::nullopt},
        {"２０２４-05-01T10:00:00Z", std::nullopt},
        // Beyond what a Date holds: clamped, not overflowed.
        {"9999-12-31T23:59:59Z", std::chrono::floor<seconds>(Date::max())},
        {"0001-01-01T00:00:00+23:59", std::chrono::ceil<seconds>(Date::min())},
    };
    // An absent text gives an empty result, not an error. format drops the 678 ms and writes Z.
    for (const auto& c : cases) EXPECT_EQ(RelayDate::parse(c.text), c.expected) << c.text.value_or("(absent)");
    EXPECT_EQ(RelayDate::format(at(2030, 1, 2, 3, 4, 5) + milliseconds(678)), "2030-01-02T03:04:05Z");
}

// Seconds are clamped to [0, maxServiceLifetime] before use: 3600 gives one hour, -5 and INT64_MIN
// give zero, INT64_MAX gives the maximum, so adding to a date cannot overflow.
TEST(ServiceDTOs, ServiceLifetimesAreClamped) {
    const Date now = at(2026, 12, 16, 8, 0, 0);
    EXPECT_EQ(now + serviceLifetime(3600), now + hours(1));
    EXPECT_EQ(now + serviceLifetime(-5), now);
    EXPECT_EQ(now + serviceLifetime(INT64_MAX), now + maxServiceLifetime);
    EXPECT_EQ(now + serviceLifetime(INT64_MIN), now);
}

// Hosts: bad elements are stepped over, the rest kept in the service's order.
TEST(ServiceRecords, HostListReadsElementByElement) {
    // Kept: the first host (id lowercased), Mac B (a null workspace_id counts as absent), and the
    // last (an all-space workspace name becomes ""). Dropped: no id, a bad id, an empty or numeric
    // workspace_id, an array workspace_name, and 7, null and "text".
    const std::string json = R"({"hosts":[
        {"id":")" + kUpperUUID + R"(","name":"Mac A"},
        {"name":"no id"},
        {"id":"not-a-uuid"},
        {"id":"11111111-2222-4333-8444-555555555555","workspace_id":""},
        {"id":"11111111-2222-4333-8444-555555555556","workspace_id":5},
        {"id":"11111111-2222-4333-8444-555555555557","workspace_name":["x"]},
        7, null, "text",
        {"id":"11111111-2222-4333-8444-555555555558","workspace_id":null,"name":"Mac B"},
        {"id":"11111111-2222-4333-8444-555555555559","workspace_id":")" + kUpperUUID + R"(","workspace_name":"   "}
    ]})";
    const auto hosts = hostsFrom(json);
    ASSERT_EQ(hosts.size(), 3u);
    EXPECT_EQ(hosts[0].id, kUUID);
    EXPECT_EQ(hosts[0].name, "Mac A");
    EXPECT_EQ(hosts[1].name, "Mac B");
    EXPECT_EQ(hosts[1].workspaceID, std::nullopt);
    EXPECT_EQ(hosts[2].workspaceID, kUUID);
    EXPECT_EQ(hosts[2].workspaceName, "");

    // The envelope itself is strict: a missing, object or null "hosts", a top-level array and
    // non-JSON all throw.
    for (const std::string bad : {"{}", R"({"hosts":{}})", R"({"hosts":null})", "[]", "not json"})
        EXPECT_THROW(readDTO<HostsDTO>(bad), ProtoJSONError) << bad;
}

TEST(ServiceRecords, HostFieldsAreLenientCleanedAndCut) {
    const std::string unnamed = tr("Poste sans nom");
    // A missing, null or numeric name, or one of only spaces and control characters, becomes the
    // translated unnamed label.
    for (const std::string name : {"", R"(,"name":null)", R"(,"name":5)", R"(,"name":" \u0001\u0007 ")"})
        EXPECT_EQ(hostsFrom(hostJSON(name)).at(0).name, unnamed) << name;

    // The escape sequence is removed before the cut, so the 70 n become 64. The trailing U+202E
    // goes from the platform. Wrong types fall back: true for agent_version gives "", "yes" for
    // online and 1 for favorite give false. "yesterday" gives no enrolment date.
    const auto h = hostsFrom(hostJSON(R"(,"name":"\u001b[31m)" + std::string(70, 'n') + R"(","platform":"macOS 14.5 \u202e",
        "agent_version":true,"online":"yes","last_seen":"2024-05-01T10:00:00.5Z","force_allowed":true,
        "enrolled_at":"yesterday","group_name":" Compta ","favorite":1,
        "tags":["a","  ","b","c","d","e","f","g","h","i","j","k","l"])")).at(0);
    EXPECT_EQ(h.name, std::string(64, 'n'));
    EXPECT_EQ(h.platform, "macOS 14.5");
    EXPECT_EQ(h.agentVersion, "");
    EXPECT_FALSE(h.online);
    EXPECT_EQ(h.lastSeen, at(2024, 5, 1, 10, 0, 0));
    EXPECT_TRUE(h.forceAllowed);
    EXPECT_EQ(h.enrolledAt, std::nullopt);
    EXPECT_EQ(h.groupName, "Compta");
    EXPECT_FALSE(h.favorite);
    // Thirteen tags are cut to twelve. The blank tag is kept as "" in its place, so the twelfth is
    // "k".
    ASSERT_EQ(h.tags.size(), 12u);
    EXPECT_EQ(h.tags[1], "");
    EXPECT_EQ(h.tags[11], "k");

    // One non-string tag empties the whole list. A 30-character tag is cut to 24.
    EXPECT_TRUE(hostsFrom(hostJSON(R"(,"tags":["a",1])")).at(0).tags.empty());
    EXPECT_EQ(hostsFrom(hostJSON(R"(,"tags":[")" + std::string(30, 't') + R"("])")).at(0).tags.at(0), std::string(24, 't'));
}

TEST(ServiceRecords, GrantChecks) {
    // Thirty-two bytes of 7, the key length the grant accepts.
    const std::string key = Base64URL::encode(Bytes(32, 7));
    const auto grant = [&](const std::string& session, const std::string& ticket, const std::string& pubkey,
                           const std::string& extra = "") {
        return R"({"session_id":")" + session + R"(","ticket":")" + ticket + R"(","agent_pubkey":")" + pubkey + "\"" + extra + "}";
    };
    const std::string ticket(16, 'A');
    const SessionGrant g = SessionGrant::from(readDTO<SessionGrantDTO>(grant(kUpperUUID, ticket, key)));
    // Absent expires_in gives zero seconds and absent forced gives false. The session id is
    // lowercased.
    EXPECT_EQ(g, (SessionGrant{kUUID, ticket, Bytes(32, 7), seconds(0), false}));
    const SessionGrant forced = SessionGrant::from(readDTO<SessionGrantDTO>(grant(kUUID, ticket, key, R"(,"expires_in":60,"forced":true)")));
    EXPECT_EQ(forced.expiresIn, seconds(60));
    EXPECT_TRUE(forced.forced);

    struct Bad {
        std::string json;
        TranslationKey detail;
    };
    // Each row breaks one check: a session id that is not a UUID; a ticket of 15 or 129 characters
    // or with a non-hex letter; a key decoding to 31 or 33 bytes or not decoding at all.
    const Bad bad[] = {
        {grant("nope", ticket, key), "identifiant de séance illisible"},
        {grant(kUUID, std::string(15, 'a'), key), "ticket de séance illisible"},
        {grant(kUUID, std::string(129, 'a'), key), "ticket de séance illisible"},
        {grant(kUUID, std::string(15, 'a') + "g", key), "ticket de séance illisible"},
        {grant(kUUID, ticket, Base64URL::encode(Bytes(31, 1))), "clé publique de l’agent illisible"},
        {grant(kUUID, ticket, Base64URL::encode(Bytes(33, 1))), "clé publique de l’agent illisible"},
        {grant(kUUID, ticket, "!!!"), "clé publique de l’agent illisible"},
    };
    for (const auto& b : bad) EXPECT_EQ(grantError(b.json), APIError::malformed(b.detail)) << b.json;
    // A string "forced" is refused by readDTO as ProtoJSONError, before the grant checks run.
    EXPECT_THROW(readDTO<SessionGrantDTO>(grant(kUUID, ticket, key, R"(,"forced":"yes")")), ProtoJSONError);
}

TEST(ServiceRecords, EnrolmentAndAccount) {
    // An enrolment_id that is no UUID gives an empty id, not an error. Absent expires_in defaults
    // to 600 seconds and absent expires_at to none.
    const auto ticket = EnrolmentTicket::from(readDTO<EnrolmentDTO>(R"({"code":"012345","enrolment_id":"x"})"));
    EXPECT_EQ(ticket, (EnrolmentTicket{std::nullopt, "012345", seconds(600), std::nullopt}));
    const auto full = EnrolmentTicket::from(readDTO<EnrolmentDTO>(
        R"({"code":"999999","enrolment_id":")" + kUpperUUID + R"(","expires_in":30,"expires_at":"2030-01-01T00:00:00.123Z"})"));
    EXPECT_EQ(full, (EnrolmentTicket{kUUID, "999999", seconds(30), at(2030, 1, 1, 0, 0, 0)}));
    // The code must be exactly six digits. Five, seven, a letter or a leading space all throw with
    // status 0 and enrolmentCodeMessage.
    for (const std::string code : {"12345", "12345a", "1234567", " 12345"}) {
        try {
            EnrolmentTicket::from(readDTO<EnrolmentDTO>(R"({"code":")" + code + "\"}"));
            ADD_FAILURE() << code;
        } catch (const APIError& e) {
            EXPECT_EQ(e, APIError(APIError::Kind::malformedResponse, 0, std::nullopt, APIError::enrolmentCodeMessage()));
        }
    }

    // The email is trimmed and loses its zero-width space. A display name of only a control
    // character falls back to the email. A blank tenant name gives none. "Manager" with a capital
    // is not manager, so the role match is case-sensitive.
    const auto me = OperatorAccount::fromMe(readDTO<MeDTO>(R"({
        "operator":{"id":"op","tenant_id":"t","email":" anna@example.com\u200b","display_name":"\u0007"},
        "tenant":{"name":"   "},"totp_enabled":true,"permissions":{"role":"Manager","can_force":true}})"));
    EXPECT_EQ(me.email, "anna@example.com");
    EXPECT_EQ(me.displayName, "anna@example.com");
    EXPECT_EQ(me.tenantName, std::nullopt);
    EXPECT_EQ(me.totpEnabled, true);
    EXPECT_FALSE(me.isManager);
    EXPECT_TRUE(me.canForce);
    const auto manager = OperatorAccount::fromMe(readDTO<MeDTO>(R"({
        "operator":{"id":"op","tenant_id":"t","email":"e","display_name":"Anna"},
        "tenant":{"name":"Ostrel SA"},"permissions":{"role":"manager","can_force":false}})"));
    EXPECT_TRUE(manager.isManager);
    EXPECT_EQ(manager.tenantName, "Ostrel SA");
    // Absent totp_enabled stays unknown rather than false.
    EXPECT_EQ(manager.totpEnabled, std::nullopt);
    // This permissions object, with role "x" and no can_force, is refused by readDTO.
    EXPECT_THROW(readDTO<MeDTO>(R"({"operator":{"id":"op","tenant_id":"t","email":"e","display_name":"A"},"permissions":{"role":"x"}})"),
                 ProtoJSONError);
}

TEST(WorkspaceRecords, ReadingAndActivity) {
    const auto workspaces = readDTO<WorkspacesDTO>(R"({"workspaces":[{"id":")" + kUpperUUID + R"(","name":")" +
                                                   std::string(100, 'w') + R"("}]})");
    // The name is cut from 100 to 96 characters and the id lowercased.
    EXPECT_EQ(WorkspaceSummary::from(workspaces.workspaces.at(0)), (WorkspaceSummary{kUUID, std::string(96, 'w')}));
    // Unlike hosts, one bad workspace id makes the whole list throw. An operator role of
    // "technician" throws too.
    EXPECT_THROW(readDTO<WorkspacesDTO>(R"({"workspaces":[{"id":")" + kUUID + R"(","name":"a"},{"id":"x","name":"b"}]})"),
                 ProtoJSONError);
    EXPECT_THROW(readDTO<OperatorListDTO>(R"({"operators":[{"id":")" + kUUID + R"(","display_name":"a","role":"technician"}]})"),
                 ProtoJSONError);

    const auto list = readDTO<WorkspaceAccessListDTO>(R"({"access":[
        {"operator_id":")" + kUpperUUID + R"(","display_name":"A","expires_at":"2030-01-01T00:00:00Z"},
        {"operator_id":")" + kUUID + R"(","display_name":"B","expires_at":""},
        {"operator_id":")" + kUUID + R"(","display_name":"C","expires_at":null},
        {"operator_id":")" + kUUID + R"(","display_name":"D","expires_at":"2030-01-01T00:00:00Z","revoked_at":"2025-01-01T00:00:00Z"}]})");
    std::vector<WorkspaceAccess> access;
    for (const auto& a : list.access)
        if (auto w = WorkspaceAccess::from(a)) access.push_back(*w);
    // B, whose expires_at is an empty string, is dropped. A, C and D are kept in order.
    ASSERT_EQ(access.size(), 3u);
    const Date end = at(2030, 1, 1, 0, 0, 0);
    EXPECT_EQ(access[0].operatorID, kUUID);
    EXPECT_TRUE(access[0].isActive(end - seconds(1)));
    // Expiry is exclusive: active one second before the end, not at it.
    EXPECT_FALSE(access[0].isActive(end));
    EXPECT_EQ(access[1].displayName, "C");
    // A null expiry means no end.
    EXPECT_TRUE(access[1].isActive(end + days(10000)));
    // D has a revoked_at and is inactive even at a time before both its revocation and its expiry.
    EXPECT_FALSE(access[2].isActive(at(2024, 1, 1, 0, 0, 0)));
}
