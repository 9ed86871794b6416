// The host program's command line and what it prints for the runtime's events.
#include <gtest/gtest.h>

#include "core/host/HostCommandLine.hpp"
#include "core/host/ForcedSessionText.hpp"
#include "core/host/SessionEventText.hpp"
#include "core/l10n/AidraLocalization.hpp"
#include "core/text/UnicodeText.hpp"
#include "support/SeparatorLookAlikes.hpp"
#include "support/ShownLines.hpp"

namespace aidra {
namespace {

using testing::shownLine;
using testing::shownLines;

TEST(HostCommandLine, TheRelayIsOnTheServicesOriginAndPlainHttpOnlyOnThisComputer) {
    // Each case pairs a service URL with the relay expected for it, where nullopt means the URL is
    // refused.
    struct Case {
        const char* service;
        std::optional<std::string> relay;
    };
    for (const auto& c : std::vector<Case>{{"http://127.0.0.1:8787", "ws://127.0.0.1:8787/ws/agent"},
                                           {"HTTPS://Support.Example.com/", "wss://support.example.com/ws/agent"},
                                           {"https://support.example.com:8443", "wss://support.example.com:8443/ws/agent"},
                                           {"http://localhost", "ws://localhost/ws/agent"},
                                           {"http://support.example.com", std::nullopt},
                                           {"https://support.example.com/aide", std::nullopt},
                                           {"https://user@support.example.com", std::nullopt},
                                           {"https://support.example.com?x=1", std::nullopt},
                                           {"ftp://support.example.com", std::nullopt},
                                           {"support.example.com", std::nullopt}}) {
        // Streaming the service into the assertion names the failing URL, since every case runs in
        // the same loop.
        EXPECT_EQ(HostCommandLine::relayFor(c.service), c.relay) << c.service;
    }
}

// Options are read both as a separate value ("--display", ":1") and in the joined form
// "--consent=refuse"; a session code is not assumed when none is given.
TEST(HostCommandLine, OptionsAreReadAndMistakesExplained) {
    auto line = HostCommandLine::parse({"--service", "https://aidra.example", "--enrolment-code", "012345", "--display",
                                        ":1", "--consent=refuse"});
    EXPECT_EQ(line.relayURL, "wss://aidra.example/ws/agent");
    EXPECT_EQ(line.enrolmentCode, "012345");
    EXPECT_EQ(line.display, ":1");
    EXPECT_EQ(line.consent, HostCommandLine::Consent::refuse);
    EXPECT_FALSE(line.codeSession);
    EXPECT_EQ(HostCommandLine::parse({}).relayURL, "ws://127.0.0.1:8787/ws/agent");
    // --name and --allow-forced are accepted only next to --enrolment-code, and the name keeps its
    // accented letters as given.
    const auto enrolling = HostCommandLine::parse({"--enrolment-code", "012345", "--name", "Poste de Léa", "--allow-forced"});
    EXPECT_EQ(enrolling.hostName, "Poste de Léa");
    EXPECT_TRUE(enrolling.allowForced);
    EXPECT_TRUE(HostCommandLine::parse({"--unenrol"}).unenrol);

    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // Each case must throw HostCommandLineError with exactly this French message: options that
    // exclude each other, enrolment options without a code, a name of whitespace only, a
    // five-digit code, a display holding shell characters, a missing value, and an unknown consent
    // value, which is reported as an unknown option.
    for (const auto& c : std::vector<Case>{
             {{"--code", "--enrolment-code", "123456"}, "--code et --enrolment-code ne vont pas ensemble."},
             {{"--unenrol", "--enrolment-code", "123456"}, "--unenrol s’emploie seul, sans --code ni --enrolment-code."},
             {{"--name", "Caisse 2"}, "--name et --allow-forced ne servent qu’avec --enrolment-code."},
             {{"--code", "--allow-forced"}, "--name et --allow-forced ne servent qu’avec --enrolment-code."},
             {{"--enrolment-code", "123456", "--name", " \t"}, "Le nom de cet ordinateur ne peut pas être vide."},
             {{"--enrolment-code", "12345"}, "Le code de rattachement compte six chiffres."},
             {{"--display", ":0; rm -rf /"}, "Écran X inconnu : :0; rm -rf /"},
             {{"--service"}, "L’option --service attend une valeur."},
             {{"--consent=maybe"}, "Option inconnue : --consent=maybe"}}) {
        // If parse returns instead of throwing, ADD_FAILURE records the case without stopping the
        // loop, so the remaining cases still run.
        try {
            HostCommandLine::parse(c.args);
            ADD_FAILURE() << c.message;
        } catch (const HostCommandLineError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

// Answers are trimmed of spaces and a trailing carriage return and read without regard to case, in
// French, English and German; "oui!", "yy" and the empty line are unclear rather than refusals.
TEST(HostCommandLine, ConsentAnswersAreUnderstoodInTheThreeLanguages) {
    for (const char* yes : {"o", "Oui", " y ", "YES", "j", "ja\r"}) EXPECT_EQ(consentReply(yes), ConsentReply::yes) << yes;
    for (const char* no : {"n", "non", "No", "nein"}) EXPECT_EQ(consentReply(no), ConsentReply::no) << no;
    for (const char* other : {"", "peut-être", "oui!", "yy"}) EXPECT_EQ(consentReply(other), ConsentReply::unclear) << other;
}

TEST(SessionEventText, EachEventIsOneReadableLineAndTheNoticesTheirOwnLines) {
    using namespace events;
    // The lambda expects exactly one shown line per event and returns an empty string when there
    // is none, so a missing line fails the comparison instead of indexing an empty vector.
    auto only = [](const SessionEvent& e) {
        auto lines = shownLines(SessionEventText::lines(e));
        EXPECT_EQ(lines.size(), 1u) << caseName(e);
        return lines.empty() ? std::string() : lines[0];
    };
    // 600 seconds show as 10 min, and 61 seconds as 2 min rather than 1: the remaining minutes are
    // rounded up.
    EXPECT_EQ(only(SessionCodeReady{"042137", 600, "x"}),
              "Code de séance à donner à votre technicien : 042137 (valable 10 min)");
    EXPECT_EQ(only(SessionCodeReady{"042137", 61, "x"}),
              "Code de séance à donner à votre technicien : 042137 (valable 2 min)");
    EXPECT_EQ(only(EnrolledHostWaiting{"Caisse 2", "Boulangerie Favre"}),
              "Poste « Caisse 2 » de Boulangerie Favre : en attente de votre technicien.");
    // A session ending shows the ending's own client message, taken with true as here.
    EXPECT_EQ(only(SessionEnded{SessionEnding::of(SessionEnding::Kind::fingerprintRejected), true, true}),
              SessionEnding::of(SessionEnding::Kind::fingerprintRejected).clientMessage(true));
    // The retry delay of 1.5 s is written with a decimal comma, followed by the attempt number.
    EXPECT_EQ(only(LinkLost{SessionEnding::of(SessionEnding::Kind::closedByOperator), Seconds(1.5), 2}),
              "Connexion interrompue (session close par l'opérateur (4001 operator_closed)). Nouvel essai dans 1,5 s "
              "(tentative 2).");
    // The count of like warnings left out is added at the end of the same line.
    EXPECT_EQ(only(AccessibilityMissing{4}),
              "Autorisation manquante : « Accessibilité ». Sans elle, l'opérateur peut voir l'écran mais ne peut ni "
              "cliquer ni taper. (4 avertissements semblables omis)");
    EXPECT_EQ(only(FrameIgnored{MsgType::key, ProtoError::shortFrame()}),
              "Commande du technicien ignorée (key) : " + ProtoError::shortFrame().description());
    EXPECT_EQ(only(CollaborationMessageReceived{CollaborationMessage::chat("Bonjour"), std::nullopt}),
              "Message de votre technicien : Bonjour");
    // The terminal shows the message in the order it was written, and no line of it passes
    // for one of this program's.
    EXPECT_EQ(shownLines(SessionEventText::lines(CollaborationMessageReceived{
                  CollaborationMessage::chat("\u202Eevil.exe\u202C ok\r\n\nCode de séance : 123456\u0085\u009B2J"),
                  std::nullopt})),
              (std::vector<std::string>{"Message de votre technicien : evil.exe ok",
                                        "Message de votre technicien : Code de séance : 123456",
                                        "Message de votre technicien : 2J"}));
    // 2,500,000 bit/s shows as 2500 kbit/s.
    EXPECT_EQ(only(QualityAdjusted{2'500'000, 15}), "Qualité ajustée : 2500 kbit/s, 15 images/s.");
    // A provider announcement without a brand prints nothing at all.
    EXPECT_TRUE(SessionEventText::lines(ProviderAnnounced{std::nullopt}).empty());
    // Starting and refusing a forced session are the only events here that print several lines,
    // five each.
    EXPECT_EQ(SessionEventText::lines(ForcedSessionStarted{"Claire", std::nullopt}).size(), 5u);
    EXPECT_EQ(SessionEventText::lines(ForcedSessionRefused{"Claire", "Urgence", false}).size(), 5u);
}

// A name shown at the host cannot imitate the line of the four words: the middle dot and its
// look-alikes go, and so do line and paragraph separators.
TEST(SessionEventText, NamesLoseWhatCouldPassForTheFourWords) {
    using namespace events;
    // Each of these ten scalars is put between two words as a separator, and each must be removed.
    for (char32_t dot : std::u32string(U"\u00B7\u0387\u16EB\u2022\u2027\u2219\u22C5\u2E31\u30FB\uFF65")) {
        const std::string name = unicodeText::encode(U"soupape " + std::u32string(1, dot) + U" chimere");
        // Removing the dot leaves the two spaces around it, hence the double space; the hex value
        // names the failing scalar.
        EXPECT_EQ(SessionEventText::technicianName(name), "soupape  chimere") << std::hex << static_cast<unsigned>(dot);
    }
    // The line separator would start a second line that reads like the line of the four words; the
    // expected output shows the separator, the dot and the colon all removed.
    const std::string spoof = "Claire\u2028Les quatre mots : soupape \u22C5 chimere";
    EXPECT_EQ(shownLines(SessionEventText::lines(OperatorAnnounced{spoof})),
              std::vector<std::string>{"Technicien : ClaireLes quatre mots  soupape  chimere"});
    // sharingQuestion returns several lines, and the name appears in the first one.
    EXPECT_EQ(shownLine(SessionEventText::sharingQuestion(spoof).front()),
              "ClaireLes quatre mots  soupape  chimere demande à voir votre écran.");
    // Index 1 is the forced-session body, built from the name after the same cleaning.
    EXPECT_EQ(shownLines(SessionEventText::lines(ForcedSessionStarted{spoof, std::nullopt}))[1],
              ForcedSessionText::body("ClaireLes quatre mots  soupape  chimere"));
    EXPECT_EQ(shownLines(SessionEventText::lines(ForcedSessionRefused{spoof, std::nullopt, true}))[1],
              ForcedRefusalText::body("ClaireLes quatre mots  soupape  chimere"));
    EXPECT_EQ(shownLines(SessionEventText::lines(EnrolledHostWaiting{"Caisse\u2028\u2022 2", "Favre \u30FB SA"})),
              std::vector<std::string>{"Poste « Caisse 2 » de Favre  SA : en attente de votre technicien."});
    // A name made only of removed characters falls back to this placeholder rather than showing as
    // empty.
    EXPECT_EQ(SessionEventText::technicianName("\u2022\u2028\u22C5"), "(nom non communiqué)");
}

// A name made of the four words and look-alikes of their separator, the issue's five and every
// scalar that Unicode's confusables draw as the middle dot, prints as the words alone, for the
// technician as for the provider: never dotted like the line of the four words.
TEST(SessionEventText, NamesOfTheWordsAndLookAlikeDotsCannotPassForTheWordsLine) {
    using namespace events;
    // The lower bound guards against a shorter look-alike list passing the test with fewer cases;
    // the issue's scalars are then added, and duplicates only repeat a case.
    std::vector<char32_t> dots = aidra::testing::middleDotLookAlikes(true);
    ASSERT_GE(dots.size(), 10u);
    dots.insert(dots.end(), std::begin(aidra::testing::kIssueLookAlikes),
                std::end(aidra::testing::kIssueLookAlikes));
    for (char32_t dot : dots) {
        SCOPED_TRACE(::testing::Message() << std::hex << static_cast<std::uint32_t>(dot));
        // Every separator is space, dot, space, so after cleaning each gap between the four words
        // becomes a double space.
        const std::u32string separator = U" " + std::u32string(1, dot) + U" ";
        const std::string name = unicodeText::encode(U"soupape" + separator + U"chimere" + separator +
                                                     U"goupille" + separator + U"hangar");
        EXPECT_EQ(shownLines(SessionEventText::lines(OperatorAnnounced{name})),
                  std::vector<std::string>{"Technicien : soupape  chimere  goupille  hangar"});
        EXPECT_EQ(shownLine(SessionEventText::sharingQuestion(name).front()),
                  "soupape  chimere  goupille  hangar demande à voir votre écran.");
        // A brand given only a name is enough for the provider line to be printed and cleaned.
        EXPECT_EQ(shownLines(SessionEventText::lines(ProviderAnnounced{ProviderBrand{name, "", "", std::nullopt}})),
                  std::vector<std::string>{"Prestataire : soupape  chimere  goupille  hangar"});
    }
}

TEST(SessionEventText, AChatOfSeveralLinesIsShownLineByLineEachWithThePrefix) {
    // Builds a chat message with no display attached and returns the lines the terminal would show
    // for it.
    auto chat = [](const std::string& text) {
        using events::CollaborationMessageReceived;
        return shownLines(SessionEventText::lines(CollaborationMessageReceived{CollaborationMessage::chat(text), {}}));
    };
    // CRLF, LF, a lone CR and U+2028 all break lines; the line of two spaces between them is
    // dropped, and each remaining line gets the prefix.
    EXPECT_EQ(chat("Bonjour\r\nTapez votre mot de passe :\u2028\n  \rMerci"),
              (std::vector<std::string>{"Message de votre technicien : Bonjour",
                                        "Message de votre technicien : Tapez votre mot de passe :",
                                        "Message de votre technicien : Merci"}));
    // A message made only of NEL and a C1 control still prints one prefixed line with empty text,
    // so the technician's message never disappears without a trace.
    EXPECT_EQ(chat("\u0085\u0080"), std::vector<std::string>{"Message de votre technicien : "});
}

// The notice of a forced session is the window's; the terminal adds how to stop it here.
TEST(SessionEventText, AForcedSessionSaysHowToStopFromTheTerminalInEachLanguage) {
    const auto lines = shownLines(SessionEventText::lines(events::ForcedSessionStarted{"Claire", "Serveur en panne"}));
    const auto notice = ForcedSessionText::lines("Claire", "Serveur en panne");
    // The terminal prints the window's notice line for line, plus exactly one line at the end.
    ASSERT_EQ(lines.size(), notice.size() + 1);
    EXPECT_TRUE(std::equal(notice.begin(), notice.end(), lines.begin()));
    // The stop sentence is translated into each language and must keep "Ctrl-C"; only the French
    // text is compared with the printed line, as the terminal here prints in French.
    for (auto language : {AidraLanguage::fr, AidraLanguage::de, AidraLanguage::en}) {
        const auto stop = AidraLocalization::text(
            "Ici, il n’y a pas de bouton rouge : appuyez sur Ctrl-C dans ce terminal pour tout arrêter immédiatement.", {},
            language);
        EXPECT_NE(stop.find("Ctrl-C"), std::string::npos) << stop;
        if (language == AidraLanguage::fr) {
            EXPECT_EQ(lines.back(), stop);
        }
    }
}

}  // namespace
}  // namespace aidra
