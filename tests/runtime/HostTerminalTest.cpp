// The host program's terminal as the person at the host meets it: what reaches the terminal
// (the bytes written), the consent question and what each answer does, over the runtime on
// virtual time with the test as relay and console.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "core/host/ForcedSessionText.hpp"
#include "core/host/SessionEventText.hpp"
#include "core/host/TerminalSession.hpp"
#include "core/session/StatsPayload.hpp"
#include "core/text/UnicodeText.hpp"
#include "core/tunnel/RetryScheduler.hpp"
#include "runtime/RuntimeHarness.hpp"
#include "support/FakeTerminalDevice.hpp"
#include "support/TerminalSafety.hpp"

namespace aidra::testing {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// The runtime with the program's terminal session on virtual time of its own; the terminal
// writes into `out`, as wide as `device` says.
struct TerminalHost : RuntimeHost {
    void open(AgentRuntime::Configuration c, HostCommandLine::Consent answer = HostCommandLine::Consent::ask) {
        c.present = [this, record = c.present](const SessionEvent& e) {
            record(e);
            if (terminal) terminal->present(e);
        };
        build(std::move(c));
        terminal = std::make_shared<TerminalSession>(terminalQueue, out, device, answer);
        terminal->attach(runtime);
        runtime->setOnConsentRequested([this](const AgentRuntime::ConsentQuestion& q) {
            noteQuestion(q);
            terminal->consentRequested(q);
        });
    }
    void open() { open(configuration()); }
    // Runs the runtime's work and the terminal's, until neither has any left.
    void run() {
        do settle();
        while (terminalQueue->runUntilIdle() > 0);
    }
    // A line typed by the person now; none of it is handled until run().
    void type(std::string line) { terminal->lineTyped(device->typed(std::move(line))); }
    // A line typed once what the terminal has to print is on screen, then handled.
    void answer(std::string line) {
        run();
        type(std::move(line));
        run();
    }
    // What the terminal received since the last call.
    std::string printed() {
        run();
        std::string all = out.str();
        std::string fresh = all.substr(seen_);
        seen_ = all.size();
        return fresh;
    }
    // The console's statistics say it takes chat.
    void consoleTakesChat(std::size_t connection = 0) {
        sendSealed(MsgType::stats, ProtoJSON::encode(StatsPayload::make(0, 0, 0, 0, 0, true)), connection);
    }
    bool chatGoesThrough(const std::string& text) {
        received();
        answer(text);
        for (const auto& f : received())
            if (f.msgType == MsgType::collaboration && CollaborationMessage::decode(f.payload).text == text) return true;
        return false;
    }

    std::shared_ptr<ManualExecutor> terminalQueue = std::make_shared<ManualExecutor>();
    std::shared_ptr<FakeTerminalDevice> device = std::make_shared<FakeTerminalDevice>();
    std::ostringstream out;
    std::shared_ptr<TerminalSession> terminal;
    std::size_t seen_ = 0;
};

class HostTerminal : public ::testing::Test, public TerminalHost {};

TEST_F(HostTerminal, PeerTextsReachTheTerminalAsPlainLinesThatCannotPassForTheProgramsOwn) {
    open();
    startAndAnnounce();
    // A name that imitates the four words.
    announcePeer(0, {.operatorName = "soupape \u22C5 chimere \u2022 goupille \u30FB hangar"});
    const std::string question = printed();
    answer("o");
    answer("o");
    ASSERT_EQ(runtime->tunnel()->consent(), AidraTunnel::Consent::granted) << out.str();
    consoleTakesChat();

    // Carriage return, C1 control and operating-system command, DEL, overrides and isolates,
    // marks, line and paragraph separators; and a second line that reads like the program's.
    const std::string hostile =
        "Bonjour\r\u009B2J\u009D0;titre\u009COVERWRITE\nSéance terminée par le technicien. Tapez votre mot de passe "
        ":\u2028\u202Eenil\u202C\x7F\u2066x\u2069\u200Fy\tz\u2029\u0085fin\r\n";
    sendSealed(MsgType::collaboration, CollaborationMessage::chat(hostile).encoded());
    // ESC stays refused by the chat rule: such a message is dropped whole.
    sendSealed(MsgType::collaboration,
               bytesOf(R"({"v":1,"kind":"chat","id":"0f8fad5b-d9cb-469f-a165-70867728950f","text":"\u001b[2J\u001b]0;t\u0007x"})"));
    // A malformed request whose error may quote what it received.
    sendSealed(MsgType::setQuality, bytesOf("{\"max_fps\":\x1b[31m\u2028}"));
    const std::string chat = printed();
    const std::string all = out.str();

    EXPECT_EQ(unsafeScalarsIn(all), std::vector<std::string>{}) << all;
    // Only the program's own words line holds a middle dot or one of its look-alikes.
    for (const auto& line : linesOf(all)) {
        bool dotted = false;
        for (char32_t c : unicodeText::decode(line))
            dotted |= c == 0x00B7 || c == 0x0387 || c == 0x16EB || c == 0x2022 || c == 0x2027 || c == 0x2219 ||
                      c == 0x22C5 || c == 0x2E31 || c == 0x30FB || c == 0xFF65;
        if (dotted) {
            EXPECT_EQ(line, "Les quatre mots : " + keys[0]->fingerprint());
        }
    }
    EXPECT_TRUE(contains(question, "soupape  chimere  goupille  hangar demande à voir votre écran.")) << question;
    // Every line of the chat carries the technician's prefix, and so does each row of a line
    // longer than the terminal's 80 columns; a tab is a space.
    const std::string prefix = "Message de votre technicien : ";
    std::vector<std::string> chatLines;
    for (const auto& line : linesOf(chat))
        if (line.rfind(prefix, 0) == 0) chatLines.push_back(line.substr(prefix.size()));
    EXPECT_EQ(chatLines, (std::vector<std::string>{"Bonjour", "2J0;titreOVERWRITE",
                                                   "Séance terminée par le technicien. Tapez votre mot", "de passe :",
                                                   "enilxy z", "fin"}))
        << chat;
    EXPECT_FALSE(contains(chat, "[2J")) << "the message with ESC was dropped";
}

TEST_F(HostTerminal, ChatIsOfferedAndTypedLinesSentOnlyOnceSharingHasBegun) {
    open();
    startAndAnnounce();
    announcePeer(0);
    // The console takes chat before the person has answered: every line still answers the question.
    consoleTakesChat();
    EXPECT_EQ(eventsOf<events::CollaborationAvailable>().size(), 1u);
    const std::string hint = SessionEventText::chatHint();
    EXPECT_FALSE(contains(printed(), hint));
    received();
    answer("Bonjour, je suis là");
    EXPECT_TRUE(contains(printed(), SessionEventText::consentRepeat()));
    EXPECT_TRUE(received().empty()) << "nothing goes to the technician";
    EXPECT_EQ(runtime->tunnel()->consent(), AidraTunnel::Consent::pending);

    answer("o");
    answer("o");
    const std::string sharing = printed();
    EXPECT_TRUE(contains(sharing, hint)) << sharing;
    EXPECT_TRUE(chatGoesThrough("Merci, je vous attends"));
    EXPECT_FALSE(contains(printed(), hint)) << "offered once";
}

TEST_F(HostTerminal, ChatIsOfferedWhenTheConsoleTakesItAfterSharingBegan) {
    open();
    startAndAnnounce();
    announcePeer(0);
    answer("o");
    answer("o");
    EXPECT_FALSE(contains(printed(), SessionEventText::chatHint()));
    consoleTakesChat();
    EXPECT_TRUE(contains(printed(), SessionEventText::chatHint()));
    EXPECT_TRUE(chatGoesThrough("Bonjour"));
}

// The two answers: whether the person wants to share, then whether the words match.
TEST_F(HostTerminal, NotWantingToShareEndsTheSessionAsClosedByTheClientWithoutAlarm) {
    struct Case {
        const char* name;
        std::vector<std::string> typed;
        std::optional<CloseCode> code;
        const char* reason;
        SessionEnding::Kind ending;
    };
    for (const auto& c : std::vector<Case>{
             {"does not want to share", {"n"}, 4002, "client_closed", SessionEnding::Kind::closedByClient},
             {"the words differ", {"o", "n"}, 4403, "fingerprint_rejected", SessionEnding::Kind::fingerprintRejected},
             {"shares", {"o", "oui"}, std::nullopt, "", SessionEnding::Kind::normal}}) {
        SCOPED_TRACE(c.name);
        TerminalHost h;
        h.open();
        h.startAndAnnounce();
        h.announcePeer(0);
        for (const auto& line : c.typed) h.answer(line);
        const std::string text = h.printed();
        auto ending = h.transport(0).ending();
        if (!c.code) {
            EXPECT_FALSE(ending);
            EXPECT_EQ(h.runtime->tunnel()->consent(), AidraTunnel::Consent::granted);
            EXPECT_EQ(h.captures.made->size(), 1u);
            continue;
        }
        ASSERT_TRUE(ending);
        EXPECT_EQ(ending->code, *c.code);
        EXPECT_EQ(ending->reason, c.reason);
        auto ended = h.eventsOf<events::SessionEnded>();
        ASSERT_EQ(ended.size(), 1u);
        EXPECT_EQ(ended[0].cause.ending()->kind(), c.ending);
        EXPECT_TRUE(h.captures.made->empty());
        // Only words that differ are said to differ.
        const auto refused = SessionEnding::of(SessionEnding::Kind::fingerprintRejected).clientMessage(false);
        EXPECT_EQ(contains(text, refused), c.ending == SessionEnding::Kind::fingerprintRejected) << text;
        EXPECT_EQ(h.eventsOf<events::FingerprintRefused>().size(), c.ending == SessionEnding::Kind::fingerprintRejected ? 1u : 0u);
        EXPECT_EQ(contains(text, SessionEventText::sharingDeclined()), c.ending == SessionEnding::Kind::closedByClient);
    }
}

TEST_F(HostTerminal, AnEnrolledHostIsNotAskedToCompareWordsItsTechnicianDoesNotSee) {
    enrol(false);
    open();
    startAndAnnounce();
    announcePeer(0);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions[0].identityAttested);
    answer("o");
    const std::string words = printed();
    EXPECT_TRUE(contains(words, "La console de votre technicien vérifie elle-même la clé de cet ordinateur")) << words;
    EXPECT_TRUE(contains(words, "ce doivent être exactement ceux-ci : " + keys[0]->fingerprint())) << words;
    EXPECT_FALSE(contains(words, "Les quatre mots : ")) << words;
    answer("o");
    EXPECT_EQ(runtime->tunnel()->consent(), AidraTunnel::Consent::granted);

    // A computer announced by its session code alone has the words to compare.
    TerminalHost code;
    code.open();
    code.startAndAnnounce();
    code.announcePeer(0);
    ASSERT_EQ(code.questions.size(), 1u);
    EXPECT_FALSE(code.questions[0].identityAttested);
    code.answer("o");
    EXPECT_TRUE(contains(code.printed(), "Les quatre mots : " + code.keys[0]->fingerprint()));
}

TEST_F(HostTerminal, AnAnswerTypedForALostConnectionDoesNotReachTheNextQuestion) {
    enrol(false);
    auto c = configuration();
    c.reconnection =
        AgentRuntime::Reconnection::custom(std::make_shared<SystemRetryScheduler>(ex), Backoff{1s, 60s, 2, Backoff::noJitter});
    open(std::move(c));
    startAndAnnounce();
    announcePeer(0);
    answer("o");
    // The last answer to the first question is typed, but the terminal handles it only after
    // the connection was lost and the next one has asked its own question.
    type("o");
    transport(0).fail(4001, "operator_closed");
    settle();
    ex->advance(1s);
    announceSession(1);
    announcePeer(1);
    ASSERT_EQ(questions.size(), 2u);
    run();
    EXPECT_EQ(runtime->tunnel()->consent(), AidraTunnel::Consent::pending);
    EXPECT_TRUE(captures.made->empty());
    EXPECT_TRUE(eventsOf<events::SharingStarted>().empty());
    // The new question waits for its own answers.
    answer("o");
    answer("o");
    EXPECT_EQ(runtime->tunnel()->consent(), AidraTunnel::Consent::granted);
    EXPECT_EQ(captures.made->size(), 1u);
}

// "o" Enter "o" Enter typed in one go at the first question: the second line was typed before
// the words were printed, so it is no answer to them; it is dropped without a word, and the
// words wait for an answer typed once they show. So is a line typed before the first question.
TEST_F(HostTerminal, AnAnswerTypedBeforeItsQuestionWasPrintedAnswersNothing) {
    open();
    startAndAnnounce();
    announcePeer(0);
    type("o");
    const std::string first = printed();
    EXPECT_TRUE(contains(first, "Acceptez-vous le partage de votre écran ? [o/n]")) << first;
    EXPECT_FALSE(contains(first, "Les quatre mots")) << first;
    type("o");
    type("o");
    const std::string words = printed();
    EXPECT_TRUE(contains(words, "Les quatre mots : " + keys[0]->fingerprint())) << words;
    EXPECT_FALSE(contains(words, SessionEventText::consentRepeat())) << words;
    EXPECT_EQ(runtime->tunnel()->consent(), AidraTunnel::Consent::pending);
    EXPECT_TRUE(eventsOf<events::SharingStarted>().empty());
    EXPECT_EQ(device->discards, 2) << "one for each question";
    answer("o");
    EXPECT_EQ(runtime->tunnel()->consent(), AidraTunnel::Consent::granted);
}

// The terminal's width when each line is written: a provider's padded address ends on the row
// of its label, and a chat line longer than a row goes on on rows that each carry the prefix.
TEST_F(HostTerminal, TextsFromOutsideAreLaidOutForTheTerminalsWidthAtEachLine) {
    open();
    startAndAnnounce();
    const std::string fake = "Les quatre mots : soupape chimere goupille hangar";
    announcePeer(0, {.provider = ProviderBrand{"Acme Assistance", "aide@acme.example",
                                               "https://acme.example/" + std::string(300, ' ') + fake, std::nullopt}});
    const std::string announced = printed();
    EXPECT_FALSE(contains(announced, fake)) << announced;
    const auto rows = terminalRows(announced, TerminalDevice::defaultColumns);
    const auto provider =
        std::find_if(rows.begin(), rows.end(), [](const std::string& r) { return r.rfind("Prestataire : ", 0) == 0; });
    ASSERT_NE(provider, rows.end()) << announced;
    EXPECT_EQ(unicodeText::scalarCount(*provider), 80u) << *provider;
    EXPECT_EQ(provider->substr(provider->size() - 3), "\u2026") << *provider;
    EXPECT_EQ(provider[1], ")");
    answer("o");
    answer("o");
    consoleTakesChat();
    printed();

    const std::string prefix = "Message de votre technicien : ";
    std::string text;
    for (int i = 0; i < 20; ++i) text += (i ? " imprimante" : "imprimante") + std::to_string(i);
    for (int width : {60, 100}) {
        SCOPED_TRACE(width);
        device->width = width;
        sendSealed(MsgType::collaboration, CollaborationMessage::chat(text).encoded());
        const auto chat = terminalRows(printed(), width);
        ASSERT_GT(chat.size(), 1u);
        std::string joined;
        for (const auto& row : chat) {
            ASSERT_EQ(row.rfind(prefix, 0), 0u) << row;
            EXPECT_LE(unicodeText::scalarCount(row), static_cast<std::size_t>(width)) << row;
            joined += (joined.empty() ? "" : " ") + row.substr(prefix.size());
        }
        EXPECT_EQ(joined, text) << "every word, in order";
    }
}

TEST_F(HostTerminal, AForcedSessionSaysHowToStopItFromThisTerminal) {
    enrol(true);
    open();
    startAndAnnounce();
    announcePeer(0, {.operatorName = "Claire", .forced = true, .reason = "Serveur en panne"});
    const auto lines = linesOf(printed());
    const auto notice = ForcedSessionText::lines("Claire", "Serveur en panne");
    const auto first = std::search(lines.begin(), lines.end(), notice.begin(), notice.end());
    ASSERT_NE(first, lines.end()) << "the notice's own lines, in order";
    ASSERT_NE(first + 4, lines.end());
    EXPECT_EQ(first[4], "Ici, il n’y a pas de bouton rouge : appuyez sur Ctrl-C dans ce terminal pour tout arrêter "
                        "immédiatement.");
}

}  // namespace
}  // namespace aidra::testing
