// The host list's search and filters, and its client picker.
#include "console/hosts/HostFilter.hpp"
#include "console_hosts/HostFixtures.hpp"

#include <gtest/gtest.h>

// Filters are written with designated initializers, leaving the rest at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using namespace aidra;
using aidra::testing::host;
using aidra::testing::inWorkspace;

namespace {

// kMartin is shared by hosts a and d, so filtering on it keeps both, while searching for it finds
// nothing because ids are not in the searched text.
const std::string kMartin = "11111111-1111-4111-8111-111111111111";
const std::string kDupont = "22222222-2222-4222-8222-222222222222";

// Online first, then by name, as the model orders them.
std::vector<HostSummary> fleet() {
    // a is online, a favourite, tagged and named in its workspace; b has a group and no workspace,
    // so it is the common fleet; c is a favourite with an empty platform; d is in kMartin's
    // workspace without a name.
    HostSummary a = inWorkspace(host("a", "Accueil", true), kMartin, "Cabinet Martin");
    a.tags = {"Pixel", "rez"};
    a.favorite = true;
    HostSummary b = host("b", "École-Salle 2", true);
    b.groupName = "Straße";
    HostSummary c = inWorkspace(host("c", "Compta", false), kDupont, "Dupont SA");
    c.favorite = true;
    c.platform = "";
    HostSummary d = inWorkspace(host("d", "Direction", false), kMartin, std::nullopt);
    return {a, b, c, d};
}

// Joins the one-letter ids, so one comparison checks both which hosts passed and their order: a
// then c gives "ac".
std::string ids(const std::vector<HostSummary>& hosts) {
    std::string out;
    for (const auto& h : hosts) out += h.id;
    return out;
}

struct FilterCase {
    const char* what;
    HostFilter filter;
    const char* expected;  // ids, in the model's order
};

}  // namespace

TEST(HostFilter, TableOfQueriesAndFilters) {
    // "0.1.0  straße" finds b because b's text reads "… macos 0.1.0  Straße", its absent workspace
    // leaving an empty part between two spaces. "Online" with a capital is not "online", so it
    // filters like offline and keeps c and d.
    const FilterCase cases[] = {
        {"nothing typed", {}, "abcd"},
        {"only spaces", {.search = "   \t "}, "abcd"},
        {"spaces around a word, other case", {.search = "  pIXEL "}, "a"},
        {"across name and platform", {.search = "accueil macos"}, "a"},
        {"across version and workspace", {.search = "0.1.0 dupont"}, "c"},
        {"a tag", {.search = "REZ"}, "a"},
        {"across workspace and tag, over the empty group", {.search = "martin  pixel"}, "a"},
        {"accented capitals", {.search = "école"}, "b"},
        {"sharp s folds to ss", {.search = "STRASSE"}, "b"},
        {"ids are not searched", {.search = kMartin}, ""},
        {"presence words are not searched", {.search = "en ligne"}, ""},
        {"an absent workspace is an empty part", {.search = "0.1.0  straße"}, "b"},
        {"favourites", {.favoritesOnly = true}, "ac"},
        {"online", {.presence = "online"}, "ab"},
        {"offline", {.presence = "offline"}, "cd"},
        {"any other presence acts as offline", {.presence = "Online"}, "cd"},
        {"common fleet", {.workspace = "common"}, "b"},
        {"one workspace", {.workspace = kMartin}, "ad"},
        {"a workspace no host carries", {.workspace = "33333333-3333-4333-8333-333333333333"}, ""},
        {"everything at once", {.search = "c", .presence = "offline", .workspace = kDupont, .favoritesOnly = true}, "c"},
        {"text excludes before the other tests", {.search = "compta", .presence = "online"}, ""},
    };
    const auto hosts = fleet();
    // Each row filters the same fleet, so an expected "cd" also fails if the order changes.
    for (const auto& c : cases) EXPECT_EQ(ids(c.filter.apply(hosts)), c.expected) << c.what;
}

TEST(HostFilter, SearchedTextJoinsTheFieldsWithSpaces) {
    HostSummary h = inWorkspace(host("x", "Mac", true), kMartin, "Client");
    h.groupName = "G";
    h.tags = {"t1", "t2"};
    // The parts are name, platform, version, workspace name, group, then each tag, with one space
    // between each.
    EXPECT_EQ(HostFilter::searchedText(h), "Mac macos 0.1.0 Client G t1 t2");
    // With no workspace, group or tags, the empty parts still take their separators, which leaves
    // two trailing spaces.
    EXPECT_EQ(HostFilter::searchedText(host("y", "Mac", true)), "Mac macos 0.1.0  ");
    // query() trims the no-break space and the line break as well as the plain space.
    EXPECT_EQ((HostFilter{.search = " \u00a0mot\n"}).query(), "mot");
}

TEST(HostPickers, ClientEntriesFromAllHostsFirstHostNamesAWorkspace) {
    auto hosts = fleet();
    hosts.push_back(inWorkspace(host("e", "Entrepôt", true), kDupont, "Dupont Renamed"));
    hosts.push_back(inWorkspace(host("f", "F", true), "44444444-4444-4444-8444-444444444444", "Client 10"));
    hosts.push_back(inWorkspace(host("g", "G", true), "55555555-5555-4555-8555-555555555555", "Client 2"));
    const std::vector<PickerEntry> expected{
        {"all", "Tous les clients"},
        {"common", "Parc commun"},
        {kMartin, "Cabinet Martin"},
        {"55555555-5555-4555-8555-555555555555", "Client 2"},
        {"44444444-4444-4444-8444-444444444444", "Client 10"},
        {kDupont, "Dupont SA"},
    };
    // all and common come first. The workspaces follow, sorted by name with numbers compared by
    // value, so "Client 2" precedes "Client 10". Dupont keeps "Dupont SA" from c, its first host,
    // rather than e's later name.
    EXPECT_EQ(HostPickers::clients(hosts), expected);

    // The first host of a workspace has no name: the workspace is "Client non nommé".
    std::vector<HostSummary> unnamed{inWorkspace(host("d", "D", false), kMartin, std::nullopt), fleet()[0]};
    // d comes first and has no name, so the placeholder is used even though a later host names the
    // workspace.
    EXPECT_EQ(HostPickers::clients(unnamed).back(), (PickerEntry{kMartin, "Client non nommé"}));
    // With no hosts, only the two fixed entries remain.
    EXPECT_EQ(HostPickers::clients({}).size(), 2u);

    const std::vector<PickerEntry> presence{{"all", "Tous les postes"}, {"online", "En ligne"}, {"offline", "Hors ligne"}};
    EXPECT_EQ(HostPickers::presence(), presence);
}
