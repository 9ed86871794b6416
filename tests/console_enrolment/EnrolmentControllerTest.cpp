// The enrolment step machine against a deferred service, scripted ceremony sessions
// and a real pin store over an in-memory secret store.
#include "console/enrolment/EnrolmentController.hpp"
#include "core/dispatch/ManualExecutor.hpp"
#include "core/secrets/FailingSecretStore.hpp"
#include "core/secrets/InMemorySecretStore.hpp"
#include "core/secrets/SecretStoreError.hpp"
#include "support/DeferredEnrolmentService.hpp"
#include "support/ScriptedCeremonySession.hpp"

#include <gtest/gtest.h>

using namespace aidra;
using aidra::testing::DeferredEnrolmentService;
using aidra::testing::ScriptedCeremonySession;
using aidra::testing::ScriptedCeremonySessionFactory;
using Case = EnrolmentStep::Case;
using Severity = ViewerEnding::Severity;
using Step = EnrolmentStep;

namespace {

// Id carried by the default ticket; withdrawal requests in these tests are expected to name it
// unless another id is passed to ticket().
const std::string kEnrolmentID = "5d6c1a2b-0000-4000-8000-00000000e001";
// Announced host id used by default. Its pin is stored under "pin." + this id, and it is not in
// the fixture's listed set, so announcing it can lead to a successful pin.
const std::string kHostID = "0e2b2c4a-1111-4222-8333-0123456789ab";
const std::string kWorkspace = "11111111-1111-4111-8111-111111111111";
// A 32-byte identity key. PinOutcomes builds a second 32-byte key of 0x43 bytes so the two keys
// differ.
const Bytes kIdentity(32, 0x42);
// The words the scripted session reports when pairing. fingerprint() is expected to return them
// unchanged, in this order.
const std::vector<std::string> kWords{"abricot", "balcon", "cerise", "domino"};

// The outcome texts, as the sheet shows them.
const std::string kSuccess =
    "Le poste est rattaché, et sa clé d’identité est épinglée sur ce Mac : chaque séance la vérifiera désormais "
    "automatiquement.";
// Alarm text for a host whose pin already holds a different key. Its outcome carries no host id,
// and the stored key is left as it was.
const std::string kOtherKey =
    "Une AUTRE clé est déjà épinglée sur ce Mac pour ce poste : rien n’a été écrasé. Un changement de clé est un "
    "incident, pas une mise à jour — prévenez votre responsable d’assistance.";
// Alarm text for an announced id that the listed-hosts callback already returns. Nothing is stored
// under that id.
const std::string kAlreadyEnrolled =
    "Le poste a annoncé l’identifiant d’un poste DÉJÀ rattaché à votre entreprise. Un rattachement crée un poste neuf : "
    "rien n’a été épinglé. Prévenez votre responsable d’assistance.";
// Alarm text set at once by reportWordsDiffer while comparing, whether or not a key was announced.
const std::string kWordsDiffer =
    "Vous avez indiqué que les quatre mots différaient : la liaison est interceptée. Rien n’a été épinglé, et le "
    "rattachement a été annulé. Ne recommencez pas : appelez le client sur son numéro habituel et prévenez votre "
    "responsable d’assistance.";
// Warning text used when the session ends while awaiting the key, whatever the ending's own
// severity. EndingWhileAwaitingTheKey passes a success ending and still expects this text.
const std::string kClosedWithoutKey =
    "Le poste a fermé le rattachement sans transmettre sa clé à cette console. S’il a été rattaché, il apparaîtra dans "
    "la liste « non vérifiable ici » ; sinon, ouvrez un nouveau rattachement.";
// Set as joinError when a claim fails with notFound and the unknown-code message, and the session
// then ends. The step goes back to waitingForClient instead of finishing.
const std::string kJoinNotice =
    "Le poste du client n’a pas encore présenté ce code. Vérifiez qu’il l’a saisi dans Ostrel Aidra, sur l’écran « "
    "Rattacher ce Mac », puis réessayez.";
// Warning text for a host announcement the session refused. The session's reason is inserted
// between the parentheses.
std::string refusedText(const std::string& reason) {
    return "La clé annoncée par le poste a été refusée (" + reason +
           ") : rien n’a été épinglé. Ouvrez un nouveau rattachement.";
}
// Warning text for a pin write that the secret store rejects. The store error's description is
// inserted, and the outcome carries no host id.
std::string keychainText(const std::string& description) {
    return "La clé du poste est bien arrivée, mais elle n’a pas pu être rangée dans le trousseau de ce Mac (" +
           description + "). Le poste est rattaché, sans vérification possible ici.";
}

// Code "123456" with a 600 s lifetime. Passing std::nullopt gives a ticket with no id, and then
// cancel makes no withdrawal request.
EnrolmentTicket ticket(std::optional<std::string> id = kEnrolmentID) { return {std::move(id), "123456", std::chrono::seconds(600), std::nullopt}; }

// A fixed grant. Tests compare it by equality with what the session receives, so every field is
// set explicitly.
SessionGrant grant() { return {"9f0e0000-0000-4000-8000-000000000001", std::string(32, 'a'), Bytes(32, 7), std::chrono::seconds(60), false}; }

// Builds an API failure with no detail field. For a failed opening or a refused claim, the
// controller shows the message as the step's text.
ServiceFailure apiFailure(APIError::Kind kind, int status, std::string message) {
    return ServiceFailure(APIError(kind, status, std::nullopt, std::move(message)));
}

// Only severity and message vary. The code 4002 and reason are fixed because the expected outcomes
// only ever take the message and a possibly raised severity.
ViewerEnding ending(Severity severity, std::string message) {
    return {4002, "client_closed", true, false, severity, std::move(message)};
}

// The host id is passed only for success outcomes. Every alarm and warning outcome in these tests
// leaves it empty.
EnrolmentOutcome outcome(Severity severity, std::string message, std::optional<std::string> hostID = std::nullopt) {
    return {severity, std::move(message), std::move(hostID)};
}

// Each test gets its own executor, deferred service, session factory, store and controller, so
// nothing carries over between tests.
class Enrolment : public ::testing::Test {
protected:
    // The listed-hosts callback reads the fixture's `listed` at call time, and the pinned callback
    // only counts. A workspace name is given only together with a workspace id.
    std::shared_ptr<EnrolmentController> make(std::shared_ptr<SecretStore> secrets,
                                              std::optional<std::string> workspace = std::nullopt) {
        auto c = EnrolmentController::make(
            {executor, api, sessions, ServerEndpoint::parse("https://aidra.example"), std::make_shared<PinStore>(secrets)},
            workspace, workspace ? std::optional<std::string>("Cabinet Martin") : std::nullopt,
            [this] { return listed; }, [this] { ++pinnedCalls; });
        // Counts observer notifications; OpenMakesOneCreateAndShowsTheTicket only checks that at
        // least one happened.
        c->setObserver([this] { ++changes; });
        return c;
    }

    // Service answers and session callbacks are queued on the manual executor. The controller sees
    // none of them until this runs, which lets tests inspect the step before and after an answer
    // applies.
    void run() { executor->runUntilIdle(); }
    const Step& step() const { return controller->step(); }
    // The most recently made session. After a second join it is the new one, which is why
    // CallbacksOfAReplacedSessionAreIgnored keeps its own reference to the first.
    ScriptedCeremonySession& session() { return sessions->last(); }
    // Reads the fixture's store directly. It only reflects pinning when the controller was built
    // over `store`, not over a per-case store.
    std::optional<Bytes> storedPin() { return store->read("pin." + kHostID); }

    // Ends in waitingForClient with the given ticket, once the latest create request is answered
    // and the executor has run.
    void toWaiting(EnrolmentTicket t = ticket()) {
        controller->open();
        api->creates.back().answer(t);
        run();
    }
    // Drives waiting → joining: join, let the session request a grant, answer that claim with
    // grant(), run. The step stays joining until the session pairs.
    ScriptedCeremonySession& toJoining() {
        toWaiting();
        controller->join();
        run();
        session().requestGrant();
        api->claims.back().answer(grant());
        run();
        return session();
    }
    // Pairing together with the reported words moves joining to comparing.
    ScriptedCeremonySession& toComparing() {
        auto& s = toJoining();
        s.pair();
        s.reportWords(kWords);
        run();
        return s;
    }
    // Confirming before any announcement moves comparing to awaitingKey; the session is not
    // stopped yet.
    ScriptedCeremonySession& toAwaitingKey() {
        auto& s = toComparing();
        controller->confirmWordsMatch();
        run();
        return s;
    }
    // Runs the executor so the controller reacts to the announcement at once.
    void announce(ScriptedCeremonySession& s, std::string hostID = kHostID, Bytes identity = kIdentity) {
        s.announce(HostAnnouncement::announced(std::move(hostID), std::move(identity)));
        run();
    }
    // The default ending is info severity. Ended while joining, or while comparing with no key, it
    // is shown raised to warning.
    void end(ScriptedCeremonySession& s, ViewerEnding e = ending(Severity::info, "Le client a fermé.")) {
        s.report(SessionPhase::ended(std::move(e)));
        run();
    }

    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    std::shared_ptr<DeferredEnrolmentService> api = std::make_shared<DeferredEnrolmentService>();
    std::shared_ptr<ScriptedCeremonySessionFactory> sessions = std::make_shared<ScriptedCeremonySessionFactory>();
    std::shared_ptr<InMemorySecretStore> store = std::make_shared<InMemorySecretStore>();
    // A single already-listed host whose id differs from kHostID. Announcing it gives
    // kAlreadyEnrolled.
    std::set<std::string> listed{"0e2b2c4a-1111-4222-8333-00000000aaaa"};
    int pinnedCalls = 0;
    int changes = 0;
    // Declared last because member initialisers run in declaration order, and make() uses every
    // member above.
    std::shared_ptr<EnrolmentController> controller = make(store);
};

}  // namespace

// --- Opening -------------------------------------------------------------------------

TEST_F(Enrolment, OpenMakesOneCreateAndShowsTheTicket) {
    // Rebuilt with a workspace so that the create request carries its id and workspaceName() is
    // set.
    controller = make(store, kWorkspace);
    EXPECT_EQ(step(), Step::idle());
    controller->open();
    EXPECT_EQ(step(), Step::opening());
    controller->open();  // a second open while one runs does nothing
    // The second open, made while opening, must not send another create.
    ASSERT_EQ(api->creates.size(), 1u);
    EXPECT_EQ(api->creates[0].workspaceID, kWorkspace);

    api->creates[0].answer(ticket());
    EXPECT_EQ(step(), Step::opening());  // applied on the executor, not on the answering thread
    run();
    EXPECT_EQ(step(), Step::waitingForClient(ticket()));
    EXPECT_GT(changes, 0);
    // The link is the endpoint's base URL followed by "/rattachement/#code=" and the code.
    EXPECT_EQ(controller->enrolmentLink(ticket().code), "https://aidra.example/rattachement/#code=123456");
    EXPECT_EQ(controller->workspaceName(), "Cabinet Martin");
}

TEST_F(Enrolment, OpeningFailsWithTheServiceMessageOrTheErrorsDescription) {
    controller->open();
    // A service failure, so the step's text is the service's message as sent.
    api->creates.back().answer(apiFailure(APIError::Kind::forbidden, 403, "Réservé aux responsables."));
    run();
    EXPECT_EQ(step(), Step::failed("Réservé aux responsables."));

    controller->open();  // "Réessayer": from failed
    EXPECT_EQ(step(), Step::opening());
    // A failure built from a plain exception, so the step's text is its what() string.
    api->creates.back().answer(ServiceFailure::from(std::make_exception_ptr(std::runtime_error("réponse illisible"))));
    run();
    EXPECT_EQ(step(), Step::failed("réponse illisible"));
    EXPECT_EQ(api->creates.size(), 2u);
    // The default fixture has no workspace, so the create request carries none.
    EXPECT_EQ(api->creates[0].workspaceID, std::nullopt);
}

// --- Joining -------------------------------------------------------------------------

TEST_F(Enrolment, JoinStartsOneCeremonySessionWhoseGrantClaimsTheCode) {
    controller->join();  // idle: nothing
    EXPECT_TRUE(sessions->made.empty());

    toWaiting();
    controller->join();
    EXPECT_EQ(step(), Step::joining(ticket()));
    ASSERT_EQ(sessions->made.size(), 1u);
    // join starts the session once; a second join while joining makes neither a new session nor a
    // new start.
    EXPECT_EQ(session().starts, 1);
    EXPECT_EQ(session().endpoint.baseURL(), "https://aidra.example");
    controller->join();  // joining: nothing
    EXPECT_EQ(sessions->made.size(), 1u);

    // The public key the session supplies is forwarded in the claim together with the ticket's
    // code.
    session().requestGrant("clé-publique");
    ASSERT_EQ(api->claims.size(), 1u);
    EXPECT_EQ(api->claims[0].code, "123456");
    EXPECT_EQ(api->claims[0].publicKey, "clé-publique");
    api->claims[0].answer(grant());
    run();
    // The claim's answer reaches the session only after the executor runs.
    ASSERT_TRUE(session().grantResult && session().grantResult->ok());
    EXPECT_EQ(session().grantResult->value(), grant());
}

TEST_F(Enrolment, PairingMovesJoiningToComparingWithTheWords) {
    auto& s = toJoining();
    // Connecting keeps the step at joining. Only pairing moves it on.
    s.report(SessionPhase::connecting());
    run();
    EXPECT_EQ(step(), Step::joining(ticket()));
    // Consent and words reported together move the step to comparing on the next run.
    s.report(SessionPhase::awaitingConsent());
    s.reportWords(kWords);
    s.report(SessionPhase::live());  // a ceremony never goes live; ignored anyway
    run();
    EXPECT_EQ(step(), Step::comparing(ticket()));
    EXPECT_EQ(controller->fingerprint(), kWords);
}

TEST_F(Enrolment, UnknownCodeGoesBackToWaitingWithTheNoticeAndJoinsAgain) {
    toWaiting();
    controller->join();
    session().requestGrant();
    // notFound combined with this particular message is what marks the code as unknown to the
    // service.
    api->claims.back().answer(apiFailure(APIError::Kind::notFound, 404, APIError::unknownSessionCodeMessage()));
    run();
    // The step changes only when the session ends after the failed grant; the claim's answer alone
    // leaves it joining.
    session().endWithGrantFailure();
    run();
    EXPECT_EQ(step(), Step::waitingForClient(ticket()));
    EXPECT_EQ(controller->joinError(), kJoinNotice);
    // The ticket is kept: going back to waiting sends no withdrawal.
    EXPECT_TRUE(api->deletes.empty());

    controller->join();  // the same code, a new session; the notice is cleared
    EXPECT_EQ(controller->joinError(), std::nullopt);
    EXPECT_EQ(sessions->made.size(), 2u);
    session().requestGrant();
    api->claims.back().answer(grant());
    // Pairing is reported before the run, so one run applies both the claim's answer and the
    // pairing.
    session().pair();
    run();
    EXPECT_EQ(step(), Step::comparing(ticket()));
    EXPECT_EQ(api->claims.size(), 2u);
    EXPECT_EQ(api->claims[1].code, "123456");
}

TEST_F(Enrolment, OtherEndingsWhileJoiningFinishWithTheEndingRaisedToWarning) {
    // A refused claim ends the session with the service's own message.
    toWaiting();
    controller->join();
    session().requestGrant();
    // A 403 is not the unknown-code case, so this finishes the enrolment instead of returning to
    // waiting.
    api->claims.back().answer(apiFailure(APIError::Kind::forbidden, 403, "Accès refusé."));
    run();
    session().endWithGrantFailure();
    run();
    EXPECT_EQ(step(), Step::finished(outcome(Severity::warning, "Accès refusé.")));
    // joinError is set only for the unknown-code case.
    EXPECT_EQ(controller->joinError(), std::nullopt);

    // The ending's severity is raised to at least warning: info becomes warning, while warning and
    // alarm keep their level.
    const struct {
        Severity ended, shown;
    } cases[] = {{Severity::info, Severity::warning}, {Severity::warning, Severity::warning}, {Severity::alarm, Severity::alarm}};
    for (const auto& c : cases) {
        // Back to idle, so that toJoining can open a fresh enrolment in each round.
        controller->reset();
        auto& s = toJoining();
        end(s, ending(c.ended, "Le relais a fermé."));
        // The case's severity is printed as an int to tell failing rounds apart.
        EXPECT_EQ(step(), Step::finished(outcome(c.shown, "Le relais a fermé."))) << static_cast<int>(c.ended);
    }
}

// --- Comparing -----------------------------------------------------------------------

TEST_F(Enrolment, EndingWhileComparingWithoutKeyFinishesWithTheEnding) {
    auto& s = toComparing();
    end(s);
    // With no key announced, the ending finishes the step with its message, info raised to
    // warning. A later answer is ignored and nothing is pinned.
    EXPECT_EQ(step(), Step::finished(outcome(Severity::warning, "Le client a fermé.")));
    controller->confirmWordsMatch();  // too late: nothing
    EXPECT_EQ(step(), Step::finished(outcome(Severity::warning, "Le client a fermé.")));
    EXPECT_FALSE(storedPin());
}

// A key announced while comparing is held. Nothing is pinned until the technician confirms the
// words.
TEST_F(Enrolment, KeyAnnouncedBeforeTheAnswerWaitsThenPinsOnConfirmation) {
    auto& s = toComparing();
    announce(s);
    EXPECT_TRUE(controller->keyAnnounced());
    EXPECT_EQ(step(), Step::comparing(ticket()));
    EXPECT_FALSE(storedPin());

    end(s);  // the host closes right after announcing: the technician still answers
    EXPECT_EQ(step(), Step::comparing(ticket()));

    controller->confirmWordsMatch();
    // Success carries the announced host id, calls the pinned callback once and sends no
    // withdrawal.
    EXPECT_EQ(step(), Step::finished(outcome(Severity::success, kSuccess, kHostID)));
    EXPECT_EQ(storedPin(), kIdentity);
    EXPECT_EQ(pinnedCalls, 1);
    EXPECT_TRUE(api->deletes.empty());
}

// A refusal is held like a key but leaves keyAnnounced() false. The refusal text is shown only on
// confirmation.
TEST_F(Enrolment, RefusalBeforeTheAnswerWaitsThenWarnsOnConfirmation) {
    auto& s = toComparing();
    s.announce(HostAnnouncement::refused("annonce d’identité mal formée"));
    run();
    EXPECT_EQ(step(), Step::comparing(ticket()));
    EXPECT_FALSE(controller->keyAnnounced());
    end(s);
    EXPECT_EQ(step(), Step::comparing(ticket()));

    controller->confirmWordsMatch();
    EXPECT_EQ(step(), Step::finished(outcome(Severity::warning, refusedText("annonce d’identité mal formée"))));
    EXPECT_FALSE(storedPin());
}

// While awaiting the key the session is still running. It is stopped once the key arrives and has
// been pinned.
TEST_F(Enrolment, ConfirmingBeforeTheKeyAwaitsIt) {
    auto& s = toAwaitingKey();
    EXPECT_EQ(step(), Step::awaitingKey());
    EXPECT_EQ(s.stops, 0);
    announce(s);
    EXPECT_EQ(step(), Step::finished(outcome(Severity::success, kSuccess, kHostID)));
    EXPECT_EQ(s.stops, 1);
    EXPECT_EQ(storedPin(), kIdentity);
    EXPECT_EQ(pinnedCalls, 1);
}

TEST_F(Enrolment, RefusalWhileAwaitingTheKey) {
    auto& s = toAwaitingKey();
    s.announce(HostAnnouncement::refused("clé de longueur inattendue"));
    run();
    // The refusal finishes the step at once, since the words were already confirmed.
    EXPECT_EQ(step(), Step::finished(outcome(Severity::warning, refusedText("clé de longueur inattendue"))));
}

// The ending's severity is success, yet the outcome is a warning with kClosedWithoutKey, and
// nothing is pinned.
TEST_F(Enrolment, EndingWhileAwaitingTheKey) {
    auto& s = toAwaitingKey();
    end(s, ending(Severity::success, "Terminé."));
    EXPECT_EQ(step(), Step::finished(outcome(Severity::warning, kClosedWithoutKey)));
    EXPECT_EQ(pinnedCalls, 0);
}

// reportWordsDiffer acts without an executor run: finished with alarm, the session stopped once,
// and one withdrawal sent. That withdrawal failing later does not change the outcome.
TEST_F(Enrolment, WordsDifferStopsEverythingAndWithdrawsInTheBackground) {
    auto& s = toComparing();
    announce(s);
    controller->reportWordsDiffer();
    EXPECT_EQ(step(), Step::finished(outcome(Severity::alarm, kWordsDiffer)));
    EXPECT_EQ(s.stops, 1);
    ASSERT_EQ(api->deletes.size(), 1u);
    EXPECT_EQ(api->deletes[0].enrolmentID, kEnrolmentID);
    api->deletes[0].answer(apiFailure(APIError::Kind::unreachable, 0, "Service injoignable."));
    run();
    EXPECT_EQ(step(), Step::finished(outcome(Severity::alarm, kWordsDiffer)));

    controller->confirmWordsMatch();  // finished: nothing, and the dropped key is not pinned
    EXPECT_FALSE(storedPin());
    EXPECT_EQ(api->deletes.size(), 1u);
}

TEST_F(Enrolment, AnswersOutsideComparingDoNothing) {
    toWaiting();
    // confirmWordsMatch and reportWordsDiffer are both ignored outside comparing, and neither
    // sends a withdrawal.
    controller->confirmWordsMatch();
    controller->reportWordsDiffer();
    EXPECT_EQ(step(), Step::waitingForClient(ticket()));
    EXPECT_TRUE(api->deletes.empty());
}

// --- Pin outcomes --------------------------------------------------------------------

TEST_F(Enrolment, PinOutcomes) {
    const Bytes other(32, 0x43);
    // Built from the same error the failing store throws, so the expected text matches its
    // description.
    const std::string keychainDescription = SecretStoreError::keychain(-25308, "écriture").description();
    struct PinCase {
        const char* what;
        std::shared_ptr<SecretStore> secrets;
        std::string announcedID;
        EnrolmentOutcome expected;
        int pinnedCalls;
        std::optional<Bytes> storedAfter;
    };
    // Each case gives a fresh secret store, the announced id, the expected outcome, the expected
    // pinned-callback count and what the store should hold afterwards.
    const PinCase cases[] = {
        {"nothing pinned", std::make_shared<InMemorySecretStore>(), kHostID, outcome(Severity::success, kSuccess, kHostID),
         1, kIdentity},
        {"the same key pinned already",
         std::make_shared<InMemorySecretStore>(std::map<std::string, Bytes>{{"pin." + kHostID, kIdentity}}), kHostID,
         outcome(Severity::success, kSuccess, kHostID), 1, kIdentity},
        {"another key pinned", std::make_shared<InMemorySecretStore>(std::map<std::string, Bytes>{{"pin." + kHostID, other}}),
         kHostID, outcome(Severity::alarm, kOtherKey), 0, other},
        {"a listed host", std::make_shared<InMemorySecretStore>(), *listed.begin(), outcome(Severity::alarm, kAlreadyEnrolled),
         0, std::nullopt},
        {"the keychain fails", std::make_shared<FailingSecretStore>(SecretStoreError::keychain(-25308, "écriture")), kHostID,
         outcome(Severity::warning, keychainText(keychainDescription)), 0, std::nullopt},
    };
    for (const auto& c : cases) {
        // A fresh controller over the case's store. pinnedCalls is reset here, but `changes` is
        // not.
        controller = make(c.secrets);
        pinnedCalls = 0;
        auto& s = toComparing();
        announce(s, c.announcedID);
        controller->confirmWordsMatch();
        EXPECT_EQ(step(), Step::finished(c.expected)) << c.what;
        EXPECT_EQ(pinnedCalls, c.pinnedCalls) << c.what;
        // The session is stopped exactly once whatever the pin outcome.
        EXPECT_EQ(s.stops, 1) << c.what;
        // The failing store is not inspected; only in-memory stores are read back under the
        // announced id.
        if (auto memory = std::dynamic_pointer_cast<InMemorySecretStore>(c.secrets)) {
            EXPECT_EQ(memory->read("pin." + c.announcedID), c.storedAfter) << c.what;
        }
    }
    // No pin outcome, not even an alarm, withdraws the enrolment.
    EXPECT_TRUE(api->deletes.empty());
}

// --- Reset and cancel ----------------------------------------------------------------

TEST_F(Enrolment, ResetGoesBackToIdleWithoutAnyRequest) {
    auto& s = toComparing();
    announce(s);
    // reset stops the session and clears the words and the held key. It sends no withdrawal.
    controller->reset();
    EXPECT_EQ(step(), Step::idle());
    EXPECT_EQ(s.stops, 1);
    EXPECT_TRUE(controller->fingerprint().empty());
    EXPECT_FALSE(controller->keyAnnounced());
    run();  // the stopped session's operator ending arrives: no ticket, nothing changes
    EXPECT_EQ(step(), Step::idle());
    EXPECT_TRUE(api->deletes.empty());

    toWaiting();  // "Recommencer": a fresh code
    // Restarting sends a second create.
    EXPECT_EQ(api->creates.size(), 2u);
}

TEST_F(Enrolment, CancelLeavesTheStepAndWithdrawsTheEnrolmentOnce) {
    toWaiting();
    bool done = false;
    // cancel leaves the step as it is and sends the withdrawal at once. The callback runs only
    // after that answer arrives and the executor runs.
    controller->cancel([&] { done = true; });
    EXPECT_EQ(step(), Step::waitingForClient(ticket()));
    ASSERT_EQ(api->deletes.size(), 1u);
    EXPECT_EQ(api->deletes[0].enrolmentID, kEnrolmentID);
    run();
    EXPECT_FALSE(done);  // the sheet closes once the withdrawal answered
    // The withdrawal succeeds, so the callback can now run.
    api->deletes[0].answer(Done{});
    run();
    EXPECT_TRUE(done);

    bool again = false;
    controller->cancel([&] { again = true; });  // no ticket any more: no request
    run();
    EXPECT_TRUE(again);
    EXPECT_EQ(api->deletes.size(), 1u);
}

TEST_F(Enrolment, CancelWhileComparingStopsTheSessionAndWithdraws) {
    auto& s = toComparing();
    // cancel stops the session and withdraws without waiting for the executor. The step stays
    // comparing.
    controller->cancel();
    EXPECT_EQ(s.stops, 1);
    EXPECT_EQ(api->deletes.size(), 1u);
    run();
    EXPECT_EQ(step(), Step::comparing(ticket()));  // the operator ending of the stopped session changes nothing
}

TEST_F(Enrolment, CancelMakesNoRequestAfterSuccessOrWithoutAnEnrolmentID) {
    auto& s = toAwaitingKey();
    // Confirmed earlier, so the announcement pins immediately and finishes with success.
    announce(s);
    ASSERT_TRUE(controller->isFinished());
    ASSERT_EQ(step().outcome()->severity, Severity::success);
    // After a success, cancel withdraws nothing.
    controller->cancel();
    EXPECT_TRUE(api->deletes.empty());

    controller = make(store);
    // A ticket without an id leaves nothing to name in a withdrawal.
    toWaiting(ticket(std::nullopt));
    controller->cancel();
    // Neither call sends a request: there is no id, and the step is not comparing.
    controller->reportWordsDiffer();
    EXPECT_TRUE(api->deletes.empty());

    // Other outcomes do withdraw on cancel (the sheet closing in a warning).
    controller = make(store);
    auto& t = toAwaitingKey();
    end(t);
    ASSERT_TRUE(controller->isFinished());
    ASSERT_EQ(step().outcome()->severity, Severity::warning);
    controller->cancel();
    // A warning outcome is withdrawn on cancel.
    EXPECT_EQ(api->deletes.size(), 1u);
}

// --- Late results ---------------------------------------------------------------------

TEST_F(Enrolment, AnnouncementQueuedBeforeCancelPinsNothing) {
    auto& s = toAwaitingKey();
    // The announcement is only queued here. cancel runs before the executor delivers it, so the
    // key must not be pinned and the step stays awaitingKey.
    s.announce(HostAnnouncement::announced(kHostID, kIdentity));  // delivered after the cancel below
    controller->cancel();
    run();
    EXPECT_FALSE(storedPin());
    EXPECT_EQ(pinnedCalls, 0);
    EXPECT_EQ(step(), Step::awaitingKey());
}

TEST_F(Enrolment, CallbacksOfAReplacedSessionAreIgnored) {
    auto& first = toComparing();
    // The first session is replaced, but its reference is kept so it can still deliver callbacks.
    controller->reset();
    toWaiting();
    controller->join();
    run();
    auto& second = session();
    ASSERT_NE(&first, &second);

    // The first session still delivers what it had: words, a key, a refusal, its end.
    first.reportWords({"faux", "mots", "de", "l’ancienne"});
    first.announce(HostAnnouncement::announced(kHostID, kIdentity));
    first.announce(HostAnnouncement::refused("ancienne"));
    // Late phases from the first session, delivered after the second has started.
    first.reportLate(SessionPhase::awaitingConsent());
    first.reportLate(SessionPhase::ended(ending(Severity::info, "Ancienne séance.")));
    run();
    // None of the first session's callbacks change the step, the words or the key state.
    EXPECT_EQ(step(), Step::joining(ticket()));
    EXPECT_TRUE(controller->fingerprint().empty());
    EXPECT_FALSE(controller->keyAnnounced());

    // A failed claim of the first session is not taken for the second's.
    second.requestGrant();
    first.requestGrant();
    // The second session's claim is refused with 403, while the first's gets the unknown-code
    // failure. The outcome must follow the second's.
    api->claims[api->claims.size() - 2].answer(apiFailure(APIError::Kind::forbidden, 403, "Accès refusé."));
    api->claims.back().answer(apiFailure(APIError::Kind::notFound, 404, APIError::unknownSessionCodeMessage()));
    run();
    second.endWithGrantFailure();
    run();
    // A warning with the service message, not a return to waiting with the join notice. Each
    // claim's result is matched to the session that made it.
    EXPECT_EQ(step(), Step::finished(outcome(Severity::warning, "Accès refusé.")));
}

TEST_F(Enrolment, EnrolmentOpenedAfterCancelIsNotShownAndIsWithdrawn) {
    // Cancelled while opening: there is no id to withdraw until the create answers.
    controller->open();
    controller->cancel();
    EXPECT_TRUE(api->deletes.empty());  // nothing to withdraw yet
    api->creates.back().answer(ticket());
    run();
    // The late ticket is not shown; the step stays opening and the ticket is withdrawn by its id.
    EXPECT_EQ(step(), Step::opening());
    ASSERT_EQ(api->deletes.size(), 1u);
    EXPECT_EQ(api->deletes[0].enrolmentID, kEnrolmentID);

    // The sheet went away and released its controller before the answer.
    controller = make(store);
    controller->open();
    controller->cancel();
    // The controller is released while its create request is still pending.
    controller.reset();
    api->creates.back().answer(ticket("5d6c1a2b-0000-4000-8000-00000000e002"));
    run();
    ASSERT_EQ(api->deletes.size(), 2u);
    // The withdrawal still happens after the controller is gone, using the id from the late
    // answer.
    EXPECT_EQ(api->deletes[1].enrolmentID, "5d6c1a2b-0000-4000-8000-00000000e002");

    // A failed opening after a cancel has nothing to withdraw.
    controller = make(store);
    controller->open();
    controller->cancel();
    api->creates.back().answer(apiFailure(APIError::Kind::unreachable, 0, "Service injoignable."));
    run();
    // A failed create after cancel neither changes the step nor sends a withdrawal.
    EXPECT_EQ(step(), Step::opening());
    EXPECT_EQ(api->deletes.size(), 2u);
}

TEST_F(Enrolment, OnlyTheLatestOpeningIsShown) {
    controller->open();
    // Resetting between the two opens makes the first create's answer stale.
    controller->reset();
    controller->open();
    ASSERT_EQ(api->creates.size(), 2u);
    api->creates[0].answer(ticket("5d6c1a2b-0000-4000-8000-00000000e00a"));
    run();
    // The stale answer is not shown. Its enrolment is withdrawn by the id it carried.
    EXPECT_EQ(step(), Step::opening());
    ASSERT_EQ(api->deletes.size(), 1u);
    EXPECT_EQ(api->deletes[0].enrolmentID, "5d6c1a2b-0000-4000-8000-00000000e00a");
    api->creates[1].answer(ticket());
    run();
    // Only the latest create's answer moves the step to waitingForClient.
    EXPECT_EQ(step(), Step::waitingForClient(ticket()));
}
