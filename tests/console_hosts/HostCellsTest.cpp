// The cells of the host table and the texts the host list derives from its state.
#include "console/hosts/HostCells.hpp"
#include "console/hosts/HostListTexts.hpp"
#include "console/hosts/SessionCardTexts.hpp"
#include "console_hosts/HostFixtures.hpp"
#include "core/l10n/DateFormatter.hpp"

#include <gtest/gtest.h>

using namespace aidra;
using aidra::testing::host;
using namespace std::chrono_literals;

namespace {

// A fixed "now" for hostBlock. The last-seen text depends only on the difference from it: 3 hours
// earlier reads as "vu il y a 3 heures".
const Date kTick = Date{} + std::chrono::hours(24 * 365 * 54);

}  // namespace

TEST(HostCells, HostBlockLines) {
    HostSummary online = host("a", "Accueil", true);
    online.favorite = true;
    online.workspaceID = "11111111-1111-4111-8111-111111111111";  // an id without a name reads as the common fleet
    // A favourite's name gets a star prefix. Without a group, tags or last-seen time, those three
    // lines are empty for this online host.
    EXPECT_EQ(HostCells::hostBlock(online, kTick), (HostBlock{"★ Accueil", true, "Parc commun", {}, {}, {}}));

    HostSummary offline = host("b", "Compta", false);
    offline.favorite = true;
    offline.workspaceName = "Cabinet Martin";
    offline.groupName = "Étage 2";
    offline.tags = {"imprimante", "rez"};
    offline.lastSeen = kTick - 3h;
    // Tags are joined with " · ", the group is prefixed with "Groupe : ", and an explicit
    // workspace name is shown as given.
    EXPECT_EQ(HostCells::hostBlock(offline, kTick),
              (HostBlock{"★ Compta", false, "Cabinet Martin", "Groupe : Étage 2", "imprimante · rez", "vu il y a 3 heures"}));

    HostSummary never = host("c", "Neuf", false);
    // An offline host with no last-seen time gets the never-seen text instead of an empty line.
    EXPECT_EQ(HostCells::hostBlock(never, kTick).lastSeen, "jamais vu depuis son rattachement");
}

TEST(HostCells, OtherColumns) {
    EXPECT_EQ(HostCells::columnTitles(),
              (std::vector<std::string>{"État", "Poste", "Identité", "Accès forcé", "Agent", "Rattaché"}));

    HostSummary h = host("0e2b2c4a-1111-4222-8333-0123456789ab", "Mac", true);
    // isPinned checks membership of the host id in the given set. The second set's only id differs
    // in its last character.
    EXPECT_TRUE(HostCells::isPinned(h, {h.id}));
    EXPECT_FALSE(HostCells::isPinned(h, {"0e2b2c4a-1111-4222-8333-0123456789ac"}));

    // The text and flag both follow forceAllowed.
    EXPECT_EQ(HostCells::forcedAccess(h), (ForcedAccessCell{"Refusé par le poste", false}));
    h.forceAllowed = true;
    EXPECT_EQ(HostCells::forcedAccess(h), (ForcedAccessCell{"Autorisé par le poste", true}));

    // Platform and version are joined by a space, and an empty part is dropped along with its
    // separator. With both empty the cell is empty.
    EXPECT_EQ(HostCells::agent(h), "macos 0.1.0");
    h.platform = "";
    EXPECT_EQ(HostCells::agent(h), "0.1.0");
    h.agentVersion = "";
    EXPECT_EQ(HostCells::agent(h), "");
    h.platform = "macos";
    EXPECT_EQ(HostCells::agent(h), "macos");

    // A host with no enrolment time shows a dash.
    EXPECT_EQ(HostCells::enrolled(h), "—");
    // The hour 23 makes the expected day depend on formatting in UTC: a zone east of UTC would
    // move it to the next day.
    h.enrolledAt = std::chrono::sys_days(std::chrono::year(2024) / 3 / 12) + 23h;
    EXPECT_EQ(HostCells::enrolled(h), "12 mars 2024");  // medium date, no time, fr_CH, UTC
}

// Making a date formatter costs far more than formatting a date: the column has one for
// the process, whatever the number of cells and of renderings.
TEST(HostCells, TheEnrolmentColumnMakesOneDateFormatterForTheProcess) {
    HostSummary h = host("0e2b2c4a-1111-4222-8333-0123456789ab", "Mac", true);
    h.enrolledAt = std::chrono::sys_days(std::chrono::year(2023) / 11 / 2) + 9h;
    // The first call makes sure the column's formatter exists, so the counter read next already
    // includes it.
    const std::string first = HostCells::enrolled(h);  // made here, at the latest
    EXPECT_EQ(first, "2 nov. 2023");
    const std::uint64_t made = DateFormatter::made();
    // 300 formatted cells across three renderings must leave the count of formatters made
    // unchanged.
    for (int rendering = 0; rendering < 3; ++rendering) {
        for (int day = 0; day < 100; ++day) {
            h.enrolledAt = std::chrono::sys_days(std::chrono::year(2023) / 1 / 1) + std::chrono::days(day);
            EXPECT_FALSE(HostCells::enrolled(h).empty());
        }
    }
    EXPECT_EQ(DateFormatter::made(), made) << "no formatter per cell";
    h.enrolledAt = std::chrono::sys_days(std::chrono::year(2023) / 11 / 2) + 9h;
    // Reusing the formatter still gives the same text for the first date.
    EXPECT_EQ(HostCells::enrolled(h), first);
}

TEST(HostListTexts, TitlesEmptyStateCountAndBanners) {
    OperatorAccount manager;
    manager.id = "m";
    manager.displayName = "Manon";
    manager.email = "manon@demo.test";
    manager.isManager = true;
    // Without a tenant name the title is the fixed application title; with one, the title is the
    // tenant name.
    EXPECT_EQ(HostListTexts::windowTitle(manager), "Ostrel Aidra Console");
    manager.tenantName = "Acme";
    EXPECT_EQ(HostListTexts::windowTitle(manager), "Acme");
    EXPECT_EQ(HostListTexts::windowSubtitle(manager), "Connecté : Manon");
    // With no account the subtitle is empty.
    EXPECT_EQ(HostListTexts::windowSubtitle(std::nullopt), "");

    // With false (the list is still loading) the title is the loading text and there is no hint.
    EXPECT_EQ(HostListTexts::emptyTitle(false), "Chargement des postes…");
    EXPECT_EQ(HostListTexts::emptyHint(false, manager), std::nullopt);
    EXPECT_EQ(HostListTexts::emptyTitle(true), "Aucun poste rattaché à votre entreprise.");
    // Only managers are invited to enrol a host. Technicians, and the no-account case, are told to
    // ask their manager.
    EXPECT_TRUE(HostListTexts::emptyHint(true, manager)->starts_with("Rattachez un premier poste"));
    OperatorAccount technician = manager;
    technician.isManager = false;
    EXPECT_EQ(HostListTexts::emptyHint(true, technician), "Demandez à votre responsable de rattacher un poste à votre entreprise.");
    EXPECT_EQ(HostListTexts::emptyHint(true, std::nullopt), HostListTexts::emptyHint(true, technician));

    // Counts all hosts and the online ones, with "poste" singular for one host.
    EXPECT_EQ(HostListTexts::hostCount({host("a", "A", true), host("b", "B", true), host("c", "C", false)}),
              "3 postes · 2 en ligne");
    EXPECT_EQ(HostListTexts::hostCount({host("a", "A", false)}), "1 poste · 0 en ligne");

    using Texts = std::vector<std::string>;
    // The second argument takes the place of the third: with it present the third is dropped, and
    // without it the third is kept. Absent values add no banner.
    EXPECT_EQ(HostListTexts::banners("drain", "action", "list"), (Texts{"drain", "action"}));
    EXPECT_EQ(HostListTexts::banners("drain", std::nullopt, "list"), (Texts{"drain", "list"}));
    EXPECT_EQ(HostListTexts::banners(std::nullopt, std::nullopt, std::nullopt), Texts{});

    // Markup in the name is kept as written, in the offline message as well.
    HostSummary h = host("a", "Poste <b>A</b>", false);
    EXPECT_EQ(HostListTexts::favoriteLabel(h), "Ajouter aux favoris");
    // Help text follows online state: offline says so, online warns the client must accept.
    EXPECT_EQ(HostListTexts::connectHelp(h), "Ce poste est hors ligne.");
    EXPECT_TRUE(HostListTexts::offlineMessage(h).starts_with("« Poste <b>A</b> » est hors ligne."));
    h.favorite = true;
    h.online = true;
    EXPECT_EQ(HostListTexts::favoriteLabel(h), "Retirer des favoris");
    EXPECT_EQ(HostListTexts::connectHelp(h), "Le client devra accepter sur son poste.");
}

TEST(SessionCardTexts, PhaseLabelsPlaceholderAndOrder) {
    using P = SessionPhase;
    // An ended phase's label does not depend on the ending's severity or code.
    const ViewerEnding alarm{4403, "fingerprint_rejected", true, false, ViewerEnding::Severity::alarm, "Refusé."};
    const struct {
        SessionPhase phase;
        bool firstFrame;
        const char* label;
        std::optional<std::string> picture;
    } cases[] = {
        {P::idle(), false, "Connexion en cours", "Connexion en cours"},
        {P::requesting(), false, "Connexion en cours", "Connexion en cours"},
        {P::connecting(), false, "Connexion en cours", "Connexion en cours"},
        {P::awaitingConsent(), false, "En attente du client", "En attente du client"},
        {P::live(), false, "Partage actif", "Première image en route…"},
        {P::live(), true, "Partage actif", std::nullopt},
        {P::ended(alarm), true, "Séance terminée", "Séance terminée"},
    };
    // The placeholder is absent only when live with a first frame. Live without a frame shows the
    // waiting-for-first-image text, and every other phase repeats its label.
    for (const auto& c : cases) {
        EXPECT_EQ(SessionCardTexts::phaseLabel(c.phase), c.label) << c.phase.name();
        EXPECT_EQ(SessionCardTexts::placeholder(c.phase, c.firstFrame), c.picture) << c.phase.name();
    }
    // Trace of the order check below: "Accueil" (index 2) comes first, then the two "Poste 2"
    // entries in their given order (1, 3), then "Poste 10" (0), because 2 < 10 by value.
    EXPECT_EQ(SessionCardTexts::accessibleLabel("Accueil"), "Ouvrir la séance de Accueil");
    // Numbers by value, after a title starting with A; equal titles keep their order.
    EXPECT_EQ(SessionCardTexts::order({"Poste 10", "Poste 2", "Accueil", "Poste 2"}),
              (std::vector<std::size_t>{2, 1, 3, 0}));
}
