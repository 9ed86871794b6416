/*
 * Tests AccessJourney by logging every step of a journey into one transcript, so the order of
 * checks, requests, pane openings, waits and spoken lines is compared as a whole. Script supplies
 * the journey's steps and a stillWanted callback, with settings for the first check that passes,
 * whether the prompt is accepted, whether the pane opens and how long the in-session journey stays
 * wanted. run(requirement, blocking) ends as ready, relaunchRequired, blocked or degraded; in
 * these tests runDuringSession returns true only once the permission is granted. The last tests
 * drive AccessJourney::standard through fake and probed permissions and check Permissions' status
 * lines and lookups.
 */
#include <gtest/gtest.h>

#include "core/host/AccessJourney.hpp"
#include "core/host/ProbedPermissions.hpp"
#include "support/FakePermissions.hpp"

namespace aidra {
namespace {

using R = Permissions::Requirement;
using Outcome = AccessJourney::Outcome;
using Transcript = std::vector<std::string>;

// The French lines of each requirement, as the person reads them.
struct RequirementLines {
    std::string introduction, announce;
    std::vector<std::string> guidance;
    std::string paneNotOpened, thanks, stillUnchecked;
};

// In field order: introduction, announce, six guidance lines, the pane-not-opened line, a thanks
// that asks for a relaunch, and a still-unchecked line that ends the session.
const RequirementLines kScreen{
    "La séance ne peut pas avoir lieu sans voir votre écran.",
    "Votre Mac va vous demander l'autorisation de voir votre écran. Répondez « Autoriser » : c'est bien nous qui la "
    "demandons.",
    {"Votre Mac ne nous laisse pas encore voir votre écran.",
     "Sans cette autorisation, votre interlocuteur ne verra rien du tout.", "J'ouvre le bon réglage pour vous.",
     "Dans la fenêtre qui s'ouvre : cochez la case en face de « Ostrel Aidra », dans la liste « Enregistrement de "
     "l'écran ».",
     "Si la fenêtre ne s'ouvre pas : menu Pomme, en haut à gauche > Réglages Système > Confidentialité et sécurité > "
     "Enregistrement de l'écran.",
     "Je vous attends ici : dès que la case est cochée, je vous le dis."},
    "Je n'ai pas réussi à ouvrir le réglage tout seul. Ouvrez-le à la main : menu Pomme > Réglages Système > "
    "Confidentialité et sécurité > Enregistrement de l'écran.",
    "C'est bon, merci. Il faut maintenant refermer Ostrel Aidra et le rouvrir : votre Mac ne nous montre votre écran "
    "qu'au prochain démarrage du programme.",
    "La case « Enregistrement de l'écran » n'est toujours pas cochée : je ne peux rien montrer à votre interlocuteur, "
    "la séance s'arrête ici. Rappelez-le une fois la case cochée, nous recommencerons.",
};

// Here the introduction opens an observation-only session, the thanks needs no relaunch, and the
// still-unchecked line lets the session go on by voice.
const RequirementLines kAccessibility{
    "── OBSERVATION SEULE ── La séance a commencé : votre interlocuteur voit votre écran et vous guide à la voix. Il "
    "ne peut ni cliquer ni taper à votre place. Pour qu'il le puisse, il reste une case à cocher.",
    "Votre Mac va vous demander l'autorisation d'utiliser votre clavier et votre souris. Répondez « Autoriser » : "
    "c'est bien nous qui la demandons.",
    {"Votre Mac ne nous laisse pas encore utiliser votre clavier et votre souris.",
     "Sans cette autorisation, votre interlocuteur verra votre écran mais ne pourra ni cliquer ni taper à votre place.",
     "J'ouvre le bon réglage pour vous.",
     "Dans la fenêtre qui s'ouvre : cochez la case en face de « Ostrel Aidra », dans la liste « Accessibilité ».",
     "Si la fenêtre ne s'ouvre pas : menu Pomme, en haut à gauche > Réglages Système > Confidentialité et sécurité > "
     "Accessibilité.",
     "Je vous attends ici : dès que la case est cochée, je vous le dis."},
    "Je n'ai pas réussi à ouvrir le réglage tout seul. Ouvrez-le à la main : menu Pomme > Réglages Système > "
    "Confidentialité et sécurité > Accessibilité.",
    "C'est bon, merci. Votre interlocuteur pourra vous aider avec le clavier et la souris.",
    "La case « Accessibilité » n'est toujours pas cochée : votre interlocuteur verra votre écran et vous guidera à la "
    "voix, mais il ne pourra pas agir à votre place.",
};

// Any requirement other than screen recording gets the accessibility lines.
const RequirementLines& linesOf(R r) { return r == R::screenRecording ? kScreen : kAccessibility; }

// Every step of a journey, written into one transcript: "check", "request", "open",
// "wait", "wanted?" and the lines said.
struct Script {
    int grantedFromCheck = 0;  // the first check that finds the box ticked; 0: never
    bool promptAccepted = false;
    bool paneOpens = true;
    int wantedChecks = 1000;  // how many times the in-session journey is still wanted
    int checks = 0;
    Transcript log{};

    AccessJourney journey(int maxTicks) {
        // Each check counts itself, so grantedFromCheck = 3 fails the first two checks and passes
        // every later one.
        return {[this](R) {
                    log.push_back("check");
                    ++checks;
                    return grantedFromCheck > 0 && checks >= grantedFromCheck;
                },
                [this](R) {
                    log.push_back("request");
                    return promptAccepted;
                },
                [this](R) {
                    log.push_back("open");
                    return paneOpens;
                },
                [this](const std::string& line) { log.push_back(line); },
                [this] { log.push_back("wait"); },
                maxTicks};
    }
    std::function<bool()> stillWanted() {
        return [this] {
            log.push_back("wanted?");
            // Post-decrement: wantedChecks = 1 answers true once, then false.
            return wantedChecks-- > 0;
        };
    }
};

// The left operand is taken by value, so concatenations chain without altering the constants.
Transcript operator+(Transcript a, const Transcript& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Guidance is said before the pane opens; the hand-opening line follows only when opening fails.
Transcript guidance(R r, bool paneOpens = true) {
    Transcript t = linesOf(r).guidance;
    t.push_back("open");
    if (!paneOpens) t.push_back(linesOf(r).paneNotOpened);
    return t;
}

// Each tick waits first, then checks.
Transcript waits(int n) {
    Transcript t;
    for (int i = 0; i < n; ++i) t.insert(t.end(), {"wait", "check"});
    return t;
}

TEST(AccessJourney, AlreadyGrantedSaysNothing) {
    for (R r : Permissions::allRequirements) {
        Script s{.grantedFromCheck = 1};
        // A permission already granted ends after the first check, with no line said, in both
        // modes.
        EXPECT_EQ(s.journey(5).run(r, true), Outcome::ready());
        EXPECT_EQ(s.log, (Transcript{"check"}));
        Script during{.grantedFromCheck = 1};
        EXPECT_TRUE(during.journey(5).runDuringSession(r, during.stillWanted()));
        EXPECT_EQ(during.log, Transcript{"check"});
    }
}

TEST(AccessJourney, PromptAcceptedThanksAndScreenRecordingAsksForARelaunch) {
    const std::vector<std::pair<R, Outcome>> cases{{R::screenRecording, Outcome::relaunchRequired(R::screenRecording)},
                                                   {R::accessibility, Outcome::ready()}};
    for (const auto& [r, outcome] : cases) {
        Script s{.promptAccepted = true};
        EXPECT_EQ(s.journey(5).run(r, true), outcome);
        // An accepted prompt skips waiting: thanks follows the request with no further check, and
        // screen recording still needs a relaunch.
        EXPECT_EQ(s.log, (Transcript{"check", linesOf(r).announce, "request", linesOf(r).thanks}));
    }
}

TEST(AccessJourney, PromptDeclinedThenTickedDuringTheThirdTick) {
    // Checks: before anything, after the wait that follows the request, then three more.
    Script s{.grantedFromCheck = 5};
    EXPECT_EQ(s.journey(10).run(R::screenRecording, true), Outcome::relaunchRequired(R::screenRecording));
    // Check 2 follows the first wait and fails, guidance is given, then checks 3, 4 and 5 each
    // follow a wait, and the fifth finds the box ticked.
    EXPECT_EQ(s.log, (Transcript{"check", kScreen.announce, "request"} + waits(1) + guidance(R::screenRecording) +
                         waits(3) + Transcript{kScreen.thanks}));

    // Ticked during the wait that follows the request: no guidance.
    Script early{.grantedFromCheck = 2};
    // Blocking is false here, but a grant makes the outcome ready either way.
    EXPECT_EQ(early.journey(10).run(R::accessibility, false), Outcome::ready());
    EXPECT_EQ(early.log, (Transcript{"check", kAccessibility.announce, "request"} + waits(1) +
                          Transcript{kAccessibility.thanks}));
}

TEST(AccessJourney, NeverGrantedEndsBlockedOrDegradedAfterMaxTicks) {
    struct Case {
        R requirement;
        bool blocking;
        int maxTicks;
        int checksAfterGuidance;
        Outcome outcome;
    };
    // maxTicks sets the checks after guidance, but zero or a negative count still allows one;
    // blocking chooses blocked over degraded.
    const std::vector<Case> cases{
        {R::screenRecording, true, 3, 3, Outcome::blocked(R::screenRecording)},
        {R::screenRecording, false, 3, 3, Outcome::degraded(R::screenRecording)},
        {R::accessibility, false, 2, 2, Outcome::degraded(R::accessibility)},
        {R::accessibility, true, 1, 1, Outcome::blocked(R::accessibility)},
        {R::accessibility, false, 0, 1, Outcome::degraded(R::accessibility)},
        {R::screenRecording, true, -4, 1, Outcome::blocked(R::screenRecording)},
    };
    for (const auto& c : cases) {
        Script s;
        EXPECT_EQ(s.journey(c.maxTicks).run(c.requirement, c.blocking), c.outcome) << c.maxTicks;
        EXPECT_EQ(s.log, (Transcript{"check", linesOf(c.requirement).announce, "request"} + waits(1) +
                             guidance(c.requirement) + waits(c.checksAfterGuidance) +
                             Transcript{linesOf(c.requirement).stillUnchecked}))
            << c.maxTicks;
    }
}

TEST(AccessJourney, PaneNotOpenedNamesThePaneToOpenByHand) {
    for (R r : Permissions::allRequirements) {
        Script s{.paneOpens = false};
        // With the pane unopened, its hand-opening line follows "open", and a single tick is
        // allowed before the still-unchecked line.
        EXPECT_EQ(s.journey(1).run(r, false), Outcome::degraded(r));
        EXPECT_EQ(s.log, (Transcript{"check", linesOf(r).announce, "request"} + waits(1) + guidance(r, false) +
                             waits(1) + Transcript{linesOf(r).stillUnchecked}));
    }
}

TEST(AccessJourney, DuringSessionIntroducesStopsWhenNoLongerWantedAndEndsSilently) {
    {
        Script s{.promptAccepted = true};
        // During a session the introduction comes before the announce, and an accepted prompt goes
        // straight to thanks.
        EXPECT_TRUE(s.journey(3).runDuringSession(R::accessibility, s.stillWanted()));
        EXPECT_EQ(s.log, (Transcript{"check", kAccessibility.introduction, kAccessibility.announce, "request",
                                     kAccessibility.thanks}));
    }
    {
        // No longer wanted before the second check: one wait, no closing line.
        Script s{.wantedChecks = 1};
        EXPECT_FALSE(s.journey(10).runDuringSession(R::accessibility, s.stillWanted()));
        // Unlike run(), a declined prompt leads to guidance with no wait; stillWanted is asked
        // before each wait, and its false answer ends the journey with no line.
        EXPECT_EQ(s.log, (Transcript{"check", kAccessibility.introduction, kAccessibility.announce, "request"} +
                             guidance(R::accessibility) + Transcript{"wanted?", "wait", "check", "wanted?"}));
    }
    {
        Script s{.grantedFromCheck = 3};
        // The third check finds the box ticked after two wanted waits, and the thanks is said.
        EXPECT_TRUE(s.journey(10).runDuringSession(R::screenRecording, s.stillWanted()));
        EXPECT_EQ(s.log, (Transcript{"check", kScreen.introduction, kScreen.announce, "request"} +
                             guidance(R::screenRecording) +
                             Transcript{"wanted?", "wait", "check", "wanted?", "wait", "check", kScreen.thanks}));
    }
    {
        // The checks run out: false, and nothing more is said.
        Script s{.paneOpens = false};
        EXPECT_FALSE(s.journey(0).runDuringSession(R::screenRecording, s.stillWanted()));
        // maxTicks 0 still allows one tick; the journey then returns false without the
        // still-unchecked line and without asking stillWanted again.
        EXPECT_EQ(s.log, (Transcript{"check", kScreen.introduction, kScreen.announce, "request"} +
                             guidance(R::screenRecording, false) + Transcript{"wanted?", "wait", "check"}));
    }
}

TEST(AccessJourney, StandardStepsAreThePermissionQueries) {
    testing::FakePermissions permissions;
    // The fake grants accessibility once it is requested, so only the first check and the prompt
    // are needed.
    permissions.accessibilityAfterRequest = true;
    Transcript said;
    int ticks = 0;
    const auto journey = AccessJourney::standard(
        permissions, [&](const std::string& line) { said.push_back(line); }, [&] { ++ticks; }, 2);
    EXPECT_EQ(journey.run(R::accessibility, false), Outcome::ready());
    EXPECT_EQ(permissions.calls, (Transcript{"isGranted accessibility", "requestAccessibility prompt"}));
    EXPECT_EQ(said, (Transcript{kAccessibility.announce, kAccessibility.thanks}));

    permissions.calls.clear();
    permissions.paneOpens = false;
    EXPECT_EQ(journey.run(R::screenRecording, true), Outcome::blocked(R::screenRecording));
    // For screen recording: check, request, a check after the first wait, the pane, then two more
    // checks for maxTicks 2.
    EXPECT_EQ(permissions.calls,
              (Transcript{"isGranted screenRecording", "requestScreenRecording", "isGranted screenRecording",
                          "openPane screenRecording", "isGranted screenRecording", "isGranted screenRecording"}));
    // One wait after the request plus two after guidance.
    EXPECT_EQ(ticks, 3);
}

TEST(Permissions, StatusAndItsLines) {
    const std::string screen = "Autorisation manquante : « Enregistrement de l'écran ». Sans elle, l'agent ne peut "
                               "rien montrer à distance.";
    const std::string access = "Autorisation manquante : « Accessibilité ». Sans elle, l'opérateur peut voir l'écran "
                               "mais ne peut ni cliquer ni taper.";
    using S = Permissions::Status;
    // Status is {screen recording, accessibility}: each missing permission adds its line, screen
    // recording first, and both granted give a single line.
    EXPECT_EQ(Permissions::statusText(S{false, false}), (Transcript{screen, access}));
    EXPECT_EQ(Permissions::statusText(S{true, false}), (Transcript{access}));
    EXPECT_EQ(Permissions::statusText(S{false, true}), (Transcript{screen}));
    EXPECT_EQ(Permissions::statusText(S{true, true}), (Transcript{"Les deux autorisations sont accordées."}));

    testing::FakePermissions permissions;
    permissions.accessibility = true;
    EXPECT_EQ(permissions.status(), (S{false, true}));
    EXPECT_FALSE(permissions.status().allGranted());

    // Raw values match case-sensitively, so a capitalised name is not recognised.
    EXPECT_EQ(Permissions::fromRawValue("screenRecording"), R::screenRecording);
    EXPECT_EQ(Permissions::fromRawValue("accessibility"), R::accessibility);
    EXPECT_EQ(Permissions::fromRawValue("Accessibility"), std::nullopt);
    // Only screen recording blocks the session.
    EXPECT_TRUE(Permissions::blocksSession(R::screenRecording));
    EXPECT_FALSE(Permissions::blocksSession(R::accessibility));
    EXPECT_EQ(Permissions::paneAddress(R::accessibility),
              "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility");
    EXPECT_EQ(Permissions::paneName(R::screenRecording), "Enregistrement de l'écran");
}

// On X11 the permissions are only tested: a request asks nobody and there is no pane.
TEST(ProbedPermissions, RequestsOnlyTestAgainAndNoPaneOpens) {
    bool readable = false;
    bool xtest = true;
    // Each probe answers for one permission: the first for screen recording, the second for
    // accessibility.
    ProbedPermissions permissions({[&] { return readable; }, [&] { return xtest; }});
    EXPECT_EQ(permissions.status(), (Permissions::Status{false, true}));
    EXPECT_FALSE(permissions.request(R::screenRecording));
    // Requesting accessibility returns the XTEST probe's answer, true at this point.
    EXPECT_TRUE(permissions.requestAccessibility(false));
    EXPECT_FALSE(permissions.openPane(R::accessibility));
    readable = true;
    xtest = false;
    EXPECT_EQ(permissions.status(), (Permissions::Status{true, false}));

    // A journey for a missing XTEST says how to get there by hand and carries on without control.
    Transcript said;
    const auto journey = AccessJourney::standard(
        permissions, [&](const std::string& line) { said.push_back(line); }, [] {}, 1);
    // With XTEST now false and no pane, the journey says the guidance, the hand-opening line and
    // the still-unchecked line, then degrades.
    EXPECT_EQ(journey.run(R::accessibility, false), Outcome::degraded(R::accessibility));
    EXPECT_EQ(said, (Transcript{kAccessibility.announce} + kAccessibility.guidance +
                        Transcript{kAccessibility.paneNotOpened, kAccessibility.stillUnchecked}));
    // Default-constructed probes report neither permission.
    EXPECT_EQ(ProbedPermissions({}).status(), (Permissions::Status{false, false})) << "no probe: not granted";
}

}  // namespace
}  // namespace aidra
