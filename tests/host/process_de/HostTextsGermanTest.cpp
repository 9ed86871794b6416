/*
 * With the process's UI language set to German, the host's texts come out in German. These include
 * the log and client texts of a session ending, the forced-session title and refusal reason, the
 * permission status, the signal names and the permission journey's guidance lines.
 */
#include <gtest/gtest.h>

#include "core/host/AccessJourney.hpp"
#include "core/host/ForcedSessionText.hpp"
#include "core/host/SessionTerminator.hpp"
#include "core/session/SessionEnding.hpp"

namespace aidra {
namespace {

// This program runs with AIDRA_UI_LANGUAGE=de: the host's texts come from the table.
TEST(HostTextsGerman, EndingsNoticesJourneysAndSignalsAreTranslated) {
    // An abnormal close with no reason still names its close code in the log text.
    EXPECT_EQ(SessionEnding::fromClose(1006, std::nullopt).logDescription(), "Unbekannte Ursache: Schliesscode 1006");
    EXPECT_EQ(SessionEnding::unknown("x").clientMessage(false),
              "Die Sitzung wurde beendet. Rufen Sie Ihr Gegenüber für einen neuen Versuch zurück; Es gibt Ihnen einen "
              "neuen Code.");
    EXPECT_EQ(ForcedSessionText::title(), "Sitzung OHNE Ihre Zustimmung gestartet");
    EXPECT_EQ(ForcedRefusalText::reasonLine("Urgence"), "Angegebener Grund: «Urgence»");
    EXPECT_EQ(Permissions::statusText({true, true}), std::vector<std::string>{"Beide Berechtigungen sind erteilt."});
    // Signal 15 gets a translated name, while signal 2 keeps the key name "Ctrl-C".
    EXPECT_EQ(SessionTerminator::signalText(15), "Programmende");
    EXPECT_EQ(SessionTerminator::signalText(2), "Ctrl-C");

    std::vector<std::string> said;
    // The first three callables always answer false, the fourth collects each line the journey
    // says, and the fifth does nothing.
    const AccessJourney journey{[](auto) { return false; }, [](auto) { return false; }, [](auto) { return false; },
                                [&](const std::string& line) { said.push_back(line); }, [] {}, 1};
    journey.run(Permissions::Requirement::screenRecording, true);
    ASSERT_EQ(said.size(), 9u);
    // The eighth line said is the manual path to the setting, given when it could not be opened
    // automatically.
    EXPECT_EQ(said[7],
              "Die Einstellung konnte nicht automatisch geöffnet werden. Öffnen Sie sie manuell: Apple-Menü > "
              "Systemeinstellungen > Datenschutz & Sicherheit > Bildschirmaufnahme.");
}

}  // namespace
}  // namespace aidra
