/*
 * Builds an enrolment sheet over the harness's scripted model and drives it to any step by
 * answering the deferred service's requests and scripting the last ceremony session. present()
 * makes a controller from the model, wraps it in a sheet parented to the optional presenter and
 * shows it. Each to...() step calls the one before it, so reaching comparing also runs the waiting
 * and joining checks on the way. The sheet is held through a QPointer, so tests can see it become
 * null when it closes itself; the destructor deletes whatever sheet is left.
 */
#pragma once
// An enrolment sheet over the scripted model: a deferred enrolment service, scripted
// ceremony sessions and a real pin store, with the steps to bring it anywhere.
#include <QPointer>
#include <QPushButton>

#include "support/SheetHarness.hpp"
#include "ui/common/Banner.hpp"
#include "ui/enrolment/EnrolmentSheet.hpp"

namespace aidra::testing {

inline const std::string kEnrolmentID = "5d6c1a2b-0000-4000-8000-00000000e001";
inline const std::string kHostID = "0e2b2c4a-1111-4222-8333-0123456789ab";
inline const std::string kWorkspaceID = "11111111-1111-4111-8111-111111111111";
inline const std::vector<std::string> kWords{"abricot", "balcon", "cerise", "domino"};

// With no expiresAt the sheet states the validity as a count of minutes from expiresIn; passing
// expiresAt makes it state an expiry hour instead.
inline EnrolmentTicket ticket(std::string code = "123456", std::optional<Date> expiresAt = std::nullopt,
                              std::chrono::seconds expiresIn = std::chrono::seconds(600)) {
    return {kEnrolmentID, std::move(code), expiresIn, expiresAt};
}

inline SessionGrant grant() {
    return {"9f0e0000-0000-4000-8000-000000000001", std::string(32, 'a'), Bytes(32, 7), std::chrono::seconds(60),
            false};
}

class EnrolmentSheetTest : public SheetHarness {
protected:
    ~EnrolmentSheetTest() override { delete sheet.data(); }

    // A new sheet, shown: it opens its enrolment at once.
    void present(std::optional<std::string> workspaceName = std::nullopt) {
        // A workspace name brings kWorkspaceID with it; without a name the create request carries
        // no workspace ID, as the opening test checks.
        auto controller =
            model->makeEnrolmentController(workspaceName ? std::optional(kWorkspaceID) : std::nullopt, workspaceName);
        sheet = new ui::EnrolmentSheet(controller, model, presenter);
        sheet->show();
        settle();
    }
    DeferredEnrolmentService& api() { return *model->enrolmentService; }
    ScriptedCeremonySession& session() { return model->ceremonies->last(); }
    // Reads the step through the live sheet's view and controller, so call it only while the sheet
    // still exists.
    EnrolmentStep::Case step() const { return sheet->view()->controller()->step().kind(); }
    // Null when no shown button has that object name, which is how the tests check that a step
    // offers no such button.
    QPushButton* button(const char* name) const { return shown<QPushButton>(sheet, QLatin1String(name)); }
    QLabel* label(const char* name) const { return shown<QLabel>(sheet, QLatin1String(name)); }
    void click(const char* name) {
        QPushButton* b = button(name);
        ASSERT_TRUE(b) << name;
        b->click();
        settle();
    }

    // The steps, each from the one before.
    void toWaiting(EnrolmentTicket t = ticket()) {
        // Counting the creates before presenting proves this sheet made exactly one new request,
        // even when earlier sheets in the same test left theirs in the list.
        const std::size_t before = api().creates.size();
        present(workspace);
        ASSERT_EQ(api().creates.size(), before + 1);
        // Answers the newest create, the one this sheet just made.
        api().creates.back().answer(std::move(t));
        settle();
        ASSERT_EQ(step(), EnrolmentStep::Case::waitingForClient);
    }
    void toJoining() {
        toWaiting();
        click("joinButton");
        // The scripted session asks for its grant only when told to; the claim that this triggers
        // is then answered with a grant, which moves the controller to joining.
        session().requestGrant();
        api().claims.back().answer(grant());
        settle();
        ASSERT_EQ(step(), EnrolmentStep::Case::joining);
    }
    void toComparing() {
        toJoining();
        // Pairing must come before the words, since the words are what move the controller to
        // comparing.
        session().pair();
        session().reportWords(kWords);
        settle();
        ASSERT_EQ(step(), EnrolmentStep::Case::comparing);
    }
    void toAwaitingKey() {
        toComparing();
        click("wordsMatchButton");
        ASSERT_EQ(step(), EnrolmentStep::Case::awaitingKey);
    }
    void announce() {
        session().announce(HostAnnouncement::announced(kHostID, Bytes(32, 0x42)));
        settle();
    }
    void toPinned() {
        toAwaitingKey();
        announce();
        ASSERT_EQ(step(), EnrolmentStep::Case::finished);
    }
    void toFailed() {
        present(workspace);
        // A 503 failure to the create is what puts the sheet in the failed step with a retry
        // button.
        api().creates.back().answer(ServiceFailure(APIError(APIError::Kind::unavailable, 503, std::nullopt,
                                                            "Le service est en maintenance. Réessayez plus tard.")));
        settle();
        ASSERT_EQ(step(), EnrolmentStep::Case::failed);
    }

    std::optional<std::string> workspace;
    QWidget* presenter = nullptr;  // the sheet's parent, when a test gives one
    QPointer<ui::EnrolmentSheet> sheet;
};

}  // namespace aidra::testing
