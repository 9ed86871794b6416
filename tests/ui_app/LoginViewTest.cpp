// The sign-in view over the real model: its states, the choice of service, and Return.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "ConsoleFixture.hpp"
#include "core/l10n/AidraLocalization.hpp"
#include "ui/common/EnvironmentBadge.hpp"
#include "ui/common/SymbolLabel.hpp"
#include "ui/signin/LoginView.hpp"

namespace aidra::ui {
namespace {

using Choice = LoginView::ServerChoice;
using aidra::testing::ScriptedHTTPTransport;

class LoginViewTest : public aidra::testing::ConsoleFixture {
protected:
    // The model restored (nothing stored: signed out) and the view on screen.
    LoginView& show() {
        // A test that made its model first, to script answers or change the keychain, keeps it;
        // otherwise one is built here from the fixture's defaults and keychain flags.
        if (!model) makeModel();
        // The restore runs before the view exists: with nothing stored the model is signed out,
        // and after storeSession it asks for the account, so each test starts from a settled
        // state.
        model->restoreSession();
        view = std::make_unique<LoginView>(model);
        view->resize(860, 640);
        view->show();
        view->activateWindow();
        // Key clicks such as Return reach the view only once it is active; a failed wait is
        // recorded as a failure and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
        settle();
        return *view;
    }
    // isVisibleTo the view rather than isVisible, so a widget counts as shown when nothing between
    // it and the view is hidden.
    bool visible(QWidget* w) const { return w->isVisibleTo(view.get()); }
    QString text(SymbolLabel* label) const { return label->textLabel()->text(); }
    // Selecting all first makes the typed address replace whatever the field held; Return then
    // applies it, and settle lets the model write the defaults and the view redraw.
    void useAddress(const QString& address) {
        view->addressField()->setFocus();
        view->addressField()->selectAll();
        QTest::keyClicks(view->addressField(), address);
        QTest::keyClick(view->addressField(), Qt::Key_Return);
        settle();
    }

    std::unique_ptr<LoginView> view;
};

TEST_F(LoginViewTest, SignedOutOffersTheBrowserSignIn) {
    auto& v = show();
    EXPECT_FALSE(v.isBusy());
    EXPECT_TRUE(visible(v.signInPanel()));
    EXPECT_FALSE(visible(v.codePanel()));
    EXPECT_TRUE(v.rememberMeSwitch()->isEnabled());
    EXPECT_TRUE(v.rememberMeSwitch()->isChecked());
    EXPECT_TRUE(v.signInButton()->isEnabled());
    EXPECT_FALSE(visible(v.busyIndicator()));
    EXPECT_TRUE(v.serviceToggle()->isEnabled());
    EXPECT_FALSE(visible(v.errorLabel()));
    EXPECT_FALSE(visible(v.noticeLabel()));
    EXPECT_FALSE(visible(v.keychainWarningLabel()));
    EXPECT_FALSE(v.environmentBadge()->shown());
    EXPECT_EQ(v.serviceToggle()->text().toStdString(), tr("Service : {0}", {ServerEndpoint::production().displayName()}));
    EXPECT_FALSE(visible(v.serviceContent()));  // collapsed at first

    // The switch writes the defaults at once.
    v.rememberMeSwitch()->click();
    EXPECT_FALSE(model->rememberMe());
    EXPECT_EQ(defaults->boolean(ConsoleModel::rememberMeKey), false);
}

TEST_F(LoginViewTest, BusyDisablesTheControlsAndShowsProgress) {
    auto& v = show();
    v.setShowServer(true);
    // processEvents rather than settle: the io queue does not run, so the model stays in
    // authenticating and the view in its busy state.
    v.signInButton()->click();  // the request is under way: io has not run
    QCoreApplication::processEvents();
    ASSERT_EQ(model->auth(), AuthState::authenticating());
    EXPECT_TRUE(v.isBusy());
    EXPECT_TRUE(visible(v.signInPanel()));
    EXPECT_FALSE(v.rememberMeSwitch()->isEnabled());
    EXPECT_FALSE(v.signInButton()->isEnabled());
    EXPECT_TRUE(visible(v.busyIndicator()));
    EXPECT_FALSE(v.serviceToggle()->isEnabled());
    EXPECT_FALSE(v.serviceContent()->isEnabled());
    EXPECT_FALSE(v.choiceButton(Choice::uat)->isEnabled());
}

TEST_F(LoginViewTest, CodePanelShowsTheSelectablePairingCodeSpelledForScreenReaders) {
    auto& v = show();
    v.signInButton()->click();
    // Settling answers the start request, which moves the model to waiting for the browser.
    settle();
    ASSERT_EQ(model->auth(), AuthState::awaitingBrowser());
    EXPECT_TRUE(v.isBusy());
    EXPECT_TRUE(visible(v.codePanel()));
    EXPECT_FALSE(visible(v.signInPanel()));
    EXPECT_EQ(v.codeLabel()->text().toStdString(), aidra::testing::kUserCode);
    // The accessible name gives the code with its characters spaced out, so a screen reader reads
    // them one by one.
    EXPECT_EQ(v.codeLabel()->accessibleName().toStdString(), tr("Code de liaison : {0}", {"1 2 3 4 5 6 7 8"}));
    EXPECT_EQ(v.codeLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(v.codeLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(v.codeLabel()->font().pointSize(), 32);
    EXPECT_TRUE(v.codeLabel()->font().bold());
    EXPECT_FALSE(v.serviceToggle()->isEnabled());
    ASSERT_EQ(browser->opened.size(), 1u);
    EXPECT_EQ(browser->opened[0], ServerEndpoint::production().consoleURL() + "?liaison=" + aidra::testing::kRequestID);

    // Return does nothing while the code is shown.
    const auto starts = http->count(kStart);
    QTest::keyClick(&v, Qt::Key_Return);
    settle();
    EXPECT_EQ(http->count(kStart), starts);

    v.cancelButton()->click();
    settle();
    EXPECT_EQ(model->auth(), AuthState::loggedOut());
    EXPECT_TRUE(visible(v.signInPanel()));
    EXPECT_FALSE(visible(v.codePanel()));
    EXPECT_TRUE(v.signInButton()->isEnabled());
}

TEST_F(LoginViewTest, UnavailableKeychainDisablesRememberMeWithItsWarning) {
    // This must come before show(), because makeModel reads the keychain flags and warnings only
    // when it builds the model.
    keychainUnavailable();
    auto& v = show();
    EXPECT_FALSE(v.rememberMeSwitch()->isEnabled());
    ASSERT_TRUE(visible(v.keychainWarningLabel()));
    EXPECT_EQ(text(v.keychainWarningLabel()).toStdString(), keychainWarnings.front());
    // A sign-in started and cancelled: the end of the busy state must not enable the switch again.
    v.signInButton()->click();
    settle();
    v.cancelButton()->click();
    settle();
    EXPECT_FALSE(v.rememberMeSwitch()->isEnabled());
}

TEST_F(LoginViewTest, ErrorAndNoticeShowTogetherErrorFirst) {
    // A stored session whose account request is refused with 401 leaves the model signed out with
    // a notice.
    storeSession();
    http->once(kMe, ScriptedHTTPTransport::json(401, {{"error", "unauthenticated"}}));
    auto& v = show();
    ASSERT_TRUE(model->loginNotice());
    // A blank email and an empty password are refused without a request; the error is set beside
    // the notice, not in its place.
    model->signIn("  ", "");  // the empty-field message, the notice kept
    settle();
    ASSERT_TRUE(model->loginError());
    ASSERT_TRUE(visible(v.errorLabel()));
    ASSERT_TRUE(visible(v.noticeLabel()));
    EXPECT_EQ(text(v.errorLabel()).toStdString(), *model->loginError());
    EXPECT_EQ(text(v.noticeLabel()).toStdString(), *model->loginNotice());
    // Each label's top-left corner, mapped into the view, gives its height on screen: the error
    // must sit above the notice.
    EXPECT_LT(v.errorLabel()->mapTo(&v, QPoint()).y(), v.noticeLabel()->mapTo(&v, QPoint()).y());
    EXPECT_EQ(v.errorLabel()->textLabel()->textFormat(), Qt::PlainText);
}

TEST_F(LoginViewTest, OneTimeCodeStateShowsTheSignInPanel) {
    makeModel();
    auto& v = show();
    // The scripted password answer asks for a one-time code, so the sign-in below stops at the
    // code step.
    askForCode();
    model->signIn("totp@demo.test", "motdepasse");
    settle();
    ASSERT_TRUE(model->auth().is(AuthState::Case::totp));
    EXPECT_FALSE(v.isBusy());
    EXPECT_TRUE(visible(v.signInPanel()));
    EXPECT_TRUE(v.signInButton()->isEnabled());
}

TEST_F(LoginViewTest, ServiceChoiceTable) {
    auto& v = show();
    v.setShowServer(true);
    EXPECT_TRUE(v.choiceButton(Choice::production)->isChecked());
    EXPECT_FALSE(visible(v.customRow()));
    // The endpoint key read back from the defaults; an empty result means nothing was written.
    const auto writes = [&] { return defaults->string(ConsoleModel::endpointKey); };

    // The custom case with an empty field shows the field and changes nothing else.
    v.choiceButton(Choice::custom)->click();
    settle();
    EXPECT_TRUE(visible(v.customRow()));
    EXPECT_EQ(model->endpoint(), ServerEndpoint::production());
    EXPECT_FALSE(v.serverError());
    EXPECT_FALSE(writes());

    // Blank: nothing either.
    v.addressField()->setFocus();
    // Whitespace only, which counts as blank.
    QTest::keyClicks(v.addressField(), " \t  ");
    v.useButton()->click();
    settle();
    EXPECT_EQ(model->endpoint(), ServerEndpoint::production());
    EXPECT_FALSE(v.serverError());

    // A refused address: its message in red, the service kept.
    useAddress("ftp://relais.example");
    ASSERT_TRUE(v.serverError());
    EXPECT_TRUE(visible(v.serverErrorLabel()));
    EXPECT_EQ(v.serverErrorLabel()->text(), *v.serverError());
    // The same address parsed directly must throw, and its description must be the message the
    // view shows.
    try {
        ServerEndpoint::parse("ftp://relais.example");
        FAIL();
    } catch (const ServerEndpoint::ParseError& e) {
        EXPECT_EQ(v.serverError()->toStdString(), e.description());
    }
    EXPECT_EQ(model->endpoint(), ServerEndpoint::production());
    EXPECT_FALSE(writes());
    // Return in the address field applies the address only; no sign-in request goes out.
    EXPECT_EQ(model->auth(), AuthState::loggedOut());  // Return in the field did not sign in
    EXPECT_EQ(http->count(kStart), 0u);

    // A later valid one clears it and is used.
    useAddress("http://127.0.0.1:8787");
    EXPECT_FALSE(v.serverError());
    EXPECT_FALSE(visible(v.serverErrorLabel()));
    // The typed address compares equal to the local development preset.
    EXPECT_EQ(model->endpoint(), ServerEndpoint::localDevelopment());
    EXPECT_EQ(writes(), "http://127.0.0.1:8787");
    EXPECT_EQ(v.endpointLabel()->text(), "http://127.0.0.1:8787");
    EXPECT_TRUE(v.environmentBadge()->shown());
    EXPECT_EQ(http->count(kStart), 0u);

    // The presets.
    v.choiceButton(Choice::uat)->click();
    settle();
    EXPECT_EQ(model->endpoint(), ServerEndpoint::uat());
    EXPECT_FALSE(visible(v.customRow()));
    v.choiceButton(Choice::production)->click();
    settle();
    EXPECT_EQ(model->endpoint(), ServerEndpoint::production());
    EXPECT_FALSE(v.environmentBadge()->shown());
}

TEST_F(LoginViewTest, StartingOnANonPresetServiceShowsItAsTypedAddress) {
    // Written before show(), so the model reads it when it is built.
    defaults->setString(ConsoleModel::endpointKey, "http://127.0.0.1:8787");
    auto& v = show();
    EXPECT_EQ(v.serverChoice(), Choice::custom);
    EXPECT_TRUE(v.choiceButton(Choice::custom)->isChecked());
    EXPECT_EQ(v.customServer(), "http://127.0.0.1:8787");
    v.setShowServer(true);
    EXPECT_EQ(v.addressField()->text(), "http://127.0.0.1:8787");
    EXPECT_TRUE(visible(v.customRow()));
}

TEST_F(LoginViewTest, ReturnStartsTheSignInButAppliesTheAddressInTheField) {
    auto& v = show();
    v.rememberMeSwitch()->setFocus();
    // Return on a control outside the address field starts the browser sign-in.
    QTest::keyClick(v.rememberMeSwitch(), Qt::Key_Return);
    settle();
    EXPECT_EQ(http->count(kStart), 1u);
    EXPECT_EQ(model->auth(), AuthState::awaitingBrowser());
    v.cancelButton()->click();
    settle();

    v.setShowServer(true);
    v.choiceButton(Choice::custom)->click();
    settle();
    // Return in the address field changes the service but leaves the start count at one and the
    // model signed out.
    useAddress("http://localhost:8787");
    EXPECT_EQ(model->endpoint().baseURL(), "http://localhost:8787");
    EXPECT_EQ(http->count(kStart), 1u);
    EXPECT_EQ(model->auth(), AuthState::loggedOut());
}

TEST_F(LoginViewTest, ServerChoiceRawValues) {
    // Each choice survives the trip to its raw value and back.
    for (auto choice : {Choice::production, Choice::uat, Choice::custom})
        EXPECT_EQ(LoginView::fromRawValue(LoginView::rawValue(choice)), choice);
    EXPECT_EQ(LoginView::rawValue(Choice::custom), "Autre adresse…");
    // Only exact raw values match: another word, or three dots in place of the ellipsis, gives no
    // choice.
    EXPECT_FALSE(LoginView::fromRawValue("production"));
    EXPECT_FALSE(LoginView::fromRawValue("Autre adresse..."));
    EXPECT_EQ(LoginView::label(Choice::uat), "UAT");
    EXPECT_EQ(LoginView::label(Choice::production).toStdString(), tr("Production"));
}

}  // namespace
}  // namespace aidra::ui
