// The host list screen over the real model and a scripted service: what it shows before
// and after the first list, its banners, counts, filters and clock, connecting, favourites,
// refresh, gating by role and late answers.
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>

#include "HostsViewFixture.hpp"
#include "console/hosts/HostGating.hpp"
#include "console/hosts/HostListTexts.hpp"
#include "core/l10n/AidraLocalization.hpp"

namespace aidra::testing {
namespace {

using Json = nlohmann::json;
using std::chrono::seconds;

// Reads a label's text as std::string so it compares directly with the expected literals.
std::string text(QLabel* label) { return label->text().toStdString(); }

// Runs the whole sequence once per role, making the model and view again on each pass.
TEST_F(HostsViewTest, LoadingUntilTheFirstListThenTheHintOfTheRole) {
    for (const bool manager : {true, false}) {
        SCOPED_TRACE(manager ? "manager" : "technician");
        // Drops the previous pass's view before the model is made again.
        view.reset();
        http->on(kMe, ScriptedHTTPTransport::json(200, meAs(manager, false)));
        listAnswers({});
        storeSession();
        make();
        makeView();
        // Restoring: no account yet.
        EXPECT_FALSE(view->emptyState()->isHidden());
        EXPECT_EQ(text(view->emptyTitle()), "Chargement des postes…");
        EXPECT_TRUE(view->emptyHint()->isHidden());
        EXPECT_TRUE(view->emptyEnrolButton()->isHidden());
        EXPECT_EQ(view->title(), "Ostrel Aidra Console");
        EXPECT_EQ(view->subtitle(), "");

        // Signed in, the list asked for and not answered yet.
        model->restoreSession();
        // main, io and main are run by hand instead of run(), so nothing settles further and the
        // loading state can be checked with the account already in place.
        main->runUntilIdle();
        io->runUntilIdle();
        main->runUntilIdle();
        ASSERT_EQ(model->auth(), AuthState::authenticated());
        ASSERT_TRUE(model->refreshing());
        EXPECT_EQ(text(view->emptyTitle()), "Chargement des postes…");
        EXPECT_TRUE(view->emptyHint()->isHidden());
        EXPECT_TRUE(view->emptyEnrolButton()->isHidden());
        EXPECT_FALSE(view->activityIndicator()->isHidden());
        EXPECT_EQ(view->title(), "Ostrel Démo SA");
        EXPECT_EQ(view->subtitle(), "Connecté : Manon");
        EXPECT_EQ(view->windowTitle(), "Ostrel Démo SA — Connecté : Manon");

        // run() lets the empty list arrive, replacing the loading title with the empty text and
        // the hint for the role.
        run();
        EXPECT_EQ(text(view->emptyTitle()), "Aucun poste rattaché à votre entreprise.");
        EXPECT_FALSE(view->emptyHint()->isHidden());
        EXPECT_TRUE(view->activityIndicator()->isHidden());
        if (manager) {
            EXPECT_EQ(text(view->emptyHint()),
                      "Rattachez un premier poste : le client lance Ostrel Aidra, vous lui dictez un code, puis vous "
                      "comparez quatre mots à voix haute. Ensuite, il apparaît ici.");
            ASSERT_FALSE(view->emptyEnrolButton()->isHidden());
            // The enrol button opens the sheet through makeEnrolmentSheet, so the shown dialog is
            // the fixture's placeholder with its object name.
            QTest::mouseClick(view->emptyEnrolButton(), Qt::LeftButton);
            run();
            ASSERT_TRUE(view->sheet());
            EXPECT_EQ(view->sheet()->id(), "enrol");
            EXPECT_EQ(view->sheetDialog()->objectName(), "enrolmentSheet");
        } else {
            EXPECT_EQ(text(view->emptyHint()), "Demandez à votre responsable de rattacher un poste à votre entreprise.");
            EXPECT_TRUE(view->emptyEnrolButton()->isHidden());
        }
        // With no hosts, the count reads zero hosts and zero online.
        EXPECT_EQ(text(view->hostCountLabel()), "0 postes · 0 en ligne");
    }
}

// makeView follows restoreSession with no settle in between; its own settle lets the unreachable
// list fail.
TEST_F(HostsViewTest, AFailedFirstListKeepsTheLoadingTextAndShowsTheError) {
    http->on(kHosts, ScriptedHTTPTransport::unreachable());
    storeSession();
    make();
    model->restoreSession();
    makeView();
    ASSERT_TRUE(model->listError());
    EXPECT_EQ(text(view->emptyTitle()), "Chargement des postes…");
    EXPECT_TRUE(view->emptyHint()->isHidden());
    // Only the list error shows as a banner, and the refreshed time stays hidden because no list
    // ever arrived.
    EXPECT_EQ(bannerTexts(), std::vector<std::string>{*model->listError()});
    EXPECT_TRUE(view->refreshedLabel()->isHidden());
}

// Banners stack with the service notice first; an action's message takes the second place instead
// of the list error until the next connection.
TEST_F(HostsViewTest, NoticeFirstThenTheActionErrorInPlaceOfTheListError) {
    http->on(kAvailability, ScriptedHTTPTransport::json(200, {{"draining", true}}));
    signIn();
    makeView();
    ASSERT_TRUE(model->serviceNotice());
    EXPECT_EQ(bannerTexts(), std::vector<std::string>{*model->serviceNotice()});

    // A 500 on the next refresh sets the list error while the notice stays.
    http->on(kHosts, ScriptedHTTPTransport::json(500, {{"error", "boom"}}));
    view->refresh();
    run();
    ASSERT_TRUE(model->listError());
    EXPECT_EQ(bannerTexts(), (std::vector<std::string>{*model->serviceNotice(), *model->listError()}));

    // Double-clicking the offline host replaces the list error with that host's offline message.
    doubleClickRow(rowOf(kHostC));
    const auto offline = HostListTexts::offlineMessage(*hostNamed("Poste C"));
    EXPECT_EQ(bannerTexts(), (std::vector<std::string>{*model->serviceNotice(), offline}));

    // The next connection clears it, whatever its outcome.
    doubleClickRow(rowOf(kHostA));
    EXPECT_EQ(bannerTexts(), (std::vector<std::string>{*model->serviceNotice(), *model->listError()}));
}

// The count label counts the model's hosts, 3 with 2 online, while the filters change only the
// table's rows.
TEST_F(HostsViewTest, TheCountIsOfEveryHostWhateverTheFilters) {
    signIn();
    makeView();
    EXPECT_EQ(text(view->hostCountLabel()), "3 postes · 2 en ligne");
    EXPECT_EQ(view->table()->hostModel()->rowCount(), 3);

    QTest::keyClicks(view->filterBar()->searchField(), "zzz");
    run();
    // "zzz" matches nothing: the table stays shown with zero rows instead of the empty state.
    EXPECT_EQ(view->table()->hostModel()->rowCount(), 0);
    EXPECT_FALSE(view->table()->isHidden()) << "filters leave an empty table, not the empty state";
    EXPECT_TRUE(view->emptyState()->isHidden());
    EXPECT_EQ(text(view->hostCountLabel()), "3 postes · 2 en ligne");

    view->filterBar()->searchField()->clear();
    auto* presence = view->filterBar()->presencePicker();
    // Presence options are found by their data value; "offline" leaves only Poste C.
    presence->setCurrentIndex(presence->findData("offline"));
    run();
    ASSERT_EQ(view->filteredHosts().size(), 1u);
    EXPECT_EQ(view->filteredHosts()[0].name, "Poste C");
    EXPECT_EQ(text(view->hostCountLabel()), "3 postes · 2 en ligne");

    // A query across two neighbouring fields, with spaces around it; the client picker
    // lists the client of Poste A after the two fixed entries.
    presence->setCurrentIndex(presence->findData("all"));
    // "accueil" matches Poste A's group and "imprimante" one of its tags, in a different case;
    // Poste B and Poste C carry neither.
    QTest::keyClicks(view->filterBar()->searchField(), "  accueil IMPRIMANTE ");
    run();
    ASSERT_EQ(view->filteredHosts().size(), 1u);
    EXPECT_EQ(view->filteredHosts()[0].name, "Poste A");
    auto* clients = view->filterBar()->clientPicker();
    // Two fixed entries come first, then the one workspace in the list, with its id as the item's
    // data.
    ASSERT_EQ(clients->count(), 3);
    EXPECT_EQ(clients->itemText(2), "Cabinet Dupont");
    EXPECT_EQ(clients->itemData(2).toString(), kWorkspace);
}

// Grant requests on Poste A's session route are counted to show that later connections reuse the
// running session.
TEST_F(HostsViewTest, DoubleClickingConnectsOnlineHostsOnceAndNamesOfflineOnes) {
    signIn();
    makeView();
    const std::string grantRoute = "POST /api/hosts/" + std::string(kHostA) + "/session";

    // Offline gives a banner naming the host, no session window and no session made.
    doubleClickRow(rowOf(kHostC));
    ASSERT_EQ(bannerTexts().size(), 1u);
    EXPECT_NE(bannerTexts()[0].find("« Poste C » est hors ligne."), std::string::npos);
    EXPECT_TRUE(windows.empty());
    EXPECT_TRUE(sessionFactory.made.empty());

    // Online gives one recorded window, a cleared banner and one grant request.
    doubleClickRow(rowOf(kHostA));
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_TRUE(bannerTexts().empty());
    EXPECT_EQ(http->count(grantRoute), 1u);

    // A second connection brings the running session's window back.
    doubleClickRow(rowOf(kHostA));
    // Clicking the row and pressing Return on the table is a third way in; all three record the
    // same id while only one session and one grant request exist.
    clickRow(rowOf(kHostA));
    QTest::keyClick(view->table(), Qt::Key_Return);
    run();
    ASSERT_EQ(windows.size(), 3u);
    EXPECT_EQ(windows[1], windows[0]);
    EXPECT_EQ(windows[2], windows[0]);
    EXPECT_EQ(sessionFactory.made.size(), 1u);
    EXPECT_EQ(http->count(grantRoute), 1u);

    // Outside the rows, a double click does nothing.
    view->resize(860, 1000);
    run();
    const QPoint below(10, view->table()->rowRect(2).bottom() + 10);
    ASSERT_LT(below.y(), view->table()->viewport()->height());
    QTest::mouseDClick(view->table()->viewport(), Qt::LeftButton, {}, below);
    run();
    EXPECT_EQ(windows.size(), 3u);
    // With no host, the row menu has no actions at all.
    EXPECT_TRUE(view->rowMenu(std::nullopt)->actions().isEmpty());
}

// Clicks while a favourite request is in flight are absorbed, so only one PUT reaches the service.
TEST_F(HostsViewTest, TwoQuickFavouriteClicksSendOneRequest) {
    const std::string route = "PUT /api/hosts/" + std::string(kHostA) + "/favorite";
    http->on(route, ScriptedHTTPTransport::empty(204));
    signIn();
    makeView();
    clickRow(rowOf(kHostA));
    auto* button = view->detailBar()->favoriteButton();
    ASSERT_FALSE(button->isHidden());
    EXPECT_EQ(button->text(), "Ajouter aux favoris");

    // The list is rescripted with Poste A as a favourite before clicking, so the refresh that
    // follows the PUT shows the new state.
    auto hosts = threeHosts();
    hosts[0]["favorite"] = true;
    listAnswers(hosts);
    // Two clicks and a direct call; after only main runs, the PUT is out and unanswered, and both
    // the button and the row-menu item are disabled.
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    view->toggleFavorite(*hostNamed("Poste A"));
    main->runUntilIdle();
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(named(*view->rowMenu(kHostA), "rowFavorite")->isEnabled());

    // The request answered; the list refresh it starts has not: still busy.
    io->runUntilIdle();
    main->runUntilIdle();
    EXPECT_TRUE(view->favoriteBusy());
    EXPECT_FALSE(button->isEnabled());

    // Now the refresh lands: one PUT in total, the button enabled again with the remove text, and
    // the star shown in the host column's cell.
    run();
    EXPECT_EQ(http->count(route), 1u);
    EXPECT_FALSE(view->favoriteBusy());
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text(), "Retirer des favoris");
    // Column 1 is the host column; its cell is an index widget holding the label.
    auto block = view->table()->indexWidget(view->table()->hostModel()->index(rowOf(kHostA), 1));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->findChild<QLabel*>()->text(), "★ Poste A");
}

// A 403 for Poste B's favourite ends as one non-empty banner and clears busy.
TEST_F(HostsViewTest, AFailedFavouriteShowsItsMessage) {
    http->on("PUT /api/hosts/" + std::string(kHostB) + "/favorite",
             ScriptedHTTPTransport::json(403, {{"error", "forbidden"}}));
    signIn();
    makeView();
    // Triggered from the row menu of a host that is not selected.
    named(*view->rowMenu(kHostB), "rowFavorite")->trigger();
    run();
    ASSERT_EQ(bannerTexts().size(), 1u);
    EXPECT_FALSE(bannerTexts()[0].empty());
    EXPECT_FALSE(view->favoriteBusy());
}

// Running only main holds back the 500, so busy is still set when the account changes.
TEST_F(HostsViewTest, ALateAnswerAfterAnAccountChangeShowsNothing) {
    http->on("PUT /api/hosts/" + std::string(kHostA) + "/favorite", ScriptedHTTPTransport::json(500, Json::object()));
    signIn();
    makeView();
    view->toggleFavorite(*hostNamed("Poste A"));
    main->runUntilIdle();
    ASSERT_TRUE(view->favoriteBusy());

    // Signed out (and in as someone else) before the refusal arrives.
    model->signOut();
    run();
    EXPECT_TRUE(bannerTexts().empty());
    EXPECT_FALSE(view->favoriteBusy());
    // A different operator id and name, so the late answer belongs to an earlier account.
    http->on(kMe, ScriptedHTTPTransport::json(200, meAs(false, false, "7d1c2b3a-0000-4000-8000-00000000000b", "Luc")));
    signInWithPassword();
    run();
    EXPECT_EQ(view->subtitle(), "Connecté : Luc");
    EXPECT_TRUE(bannerTexts().empty());
    EXPECT_FALSE(view->favoriteBusy());
}

// The refresh action sits in the actions menu with Ctrl+R, and exactly one action under the view
// carries that shortcut.
TEST_F(HostsViewTest, CtrlRRunsOneRefresh) {
    signIn();
    makeView();
    auto* refresh = view->refreshAction();
    ASSERT_TRUE(view->actionsMenu()->actions().contains(refresh));
    EXPECT_EQ(refresh->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
    EXPECT_EQ(refresh->text(), "Actualiser");
    int withCtrlR = 0;
    for (auto* action : view->findChildren<QAction*>())
        if (action->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_R)) ++withCtrlR;
    EXPECT_EQ(withCtrlR, 1) << "two actions with one shortcut make neither fire";

    // Shortcuts fire only in the active window; the wait fails the test if activation never comes.
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    const auto before = http->count(kHosts);
    // The key goes to the table, and exactly one more list request must follow.
    QTest::keyClick(view->table(), Qt::Key_R, Qt::ControlModifier);
    run();
    EXPECT_EQ(http->count(kHosts), before + 1);
}

// When a shared refresh action is passed in, the view lists that very action and does not connect
// its own refresh to it.
TEST_F(HostsViewTest, ASharedRefreshActionIsListedAndRunByItsOwner) {
    signIn();
    QAction shared(QStringLiteral("Actualiser"));
    shared.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    QSignalSpy triggered(&shared, &QAction::triggered);
    makeView(&shared);
    EXPECT_EQ(view->refreshAction(), &shared);
    EXPECT_TRUE(view->actionsMenu()->actions().contains(&shared));
    const auto before = http->count(kHosts);
    shared.trigger();
    run();
    EXPECT_EQ(triggered.count(), 1);
    EXPECT_EQ(http->count(kHosts), before) << "the screen leaves the refresh to the action's owner";
}

// For each of four roles and each host, every control's visibility and enabled state must match
// what HostGating computes for the same account and host.
TEST_F(HostsViewTest, EveryControlFollowsTheGatingOfItsRole) {
    struct Role {
        const char* name;
        bool manager, canForce;
    };
    for (const Role role : {Role{"technician", false, false}, Role{"technician who may force", false, true},
                            Role{"manager", true, false}, Role{"manager who may force", true, true}}) {
        // The previous role's view goes before signIn makes the model again.
        view.reset();
        signIn(role.manager, role.canForce);
        makeView();
        const HostGating gating(model->account(), false);
        for (const char* id : {kHostA, kHostB, kHostC}) {
            SCOPED_TRACE(std::string(role.name) + " / " + id);
            view->setSelection(std::string(id));
            run();
            const auto host = *view->selectedHost();
            auto menu = view->rowMenu(std::string(id));
            auto* detail = view->detailBar();
            // emptyEnrol is skipped because its button appears only with an empty list.
            for (const auto control : allHostControls) {
                if (control == HostControl::emptyEnrol) continue;  // with an empty list only
                const std::string name(hostControlName(control));
                SCOPED_TRACE(name);
                const ControlState expected = gating.state(control, &host);
                // Lookup order: an action with that object name in the row menu, then any action
                // under the view, then the detail bar's buttons for the detail controls.
                QObject* found = menu->findChild<QAction*>(QString::fromStdString(name));
                if (!found) found = view->findChild<QAction*>(QString::fromStdString(name));
                if (!found) {
                    switch (control) {
                        case HostControl::detailFavorite: found = detail->favoriteButton(); break;
                        case HostControl::detailCatalogue: found = detail->catalogueButton(); break;
                        case HostControl::detailRemove: found = detail->removeButton(); break;
                        case HostControl::detailForce: found = detail->forceButton(); break;
                        case HostControl::detailConnect: found = detail->connectButton(); break;
                        default: break;
                    }
                }
                ASSERT_NE(found, nullptr);
                ControlState shown;
                if (auto* action = qobject_cast<QAction*>(found)) {
                    // An action counts as enabled only when it is also visible, and a separator
                    // never counts as enabled.
                    shown = {action->isVisible(), action->isVisible() && action->isEnabled()};
                    if (action->isSeparator() || !action->isEnabled()) shown.enabled = false;
                } else {
                    // Widgets use isHidden, which reads the widget's own flag rather than whether
                    // an ancestor is hidden.
                    auto* widget = qobject_cast<QWidget*>(found);
                    shown = {!widget->isHidden(), !widget->isHidden() && widget->isEnabled()};
                }
                EXPECT_EQ(shown.visible, expected.visible);
                EXPECT_EQ(shown.enabled, expected.enabled);
            }
        }
    }
}

// The favourites filter hides Poste A's row without clearing the selection; the detail bar and the
// connect action follow whether the selected host is shown.
TEST_F(HostsViewTest, AFilteredOutSelectionHidesTheDetailAndComesBack) {
    signIn();
    makeView();
    EXPECT_TRUE(view->detailBar()->isHidden());
    EXPECT_FALSE(view->connectAction()->isEnabled());
    EXPECT_FALSE(actionsItem("actionsForce")->isEnabled());
    clickRow(rowOf(kHostA));
    ASSERT_EQ(view->selection(), kHostA);
    EXPECT_FALSE(view->detailBar()->isHidden());
    EXPECT_EQ(view->detailBar()->nameLabel()->text(), "Poste A");
    EXPECT_TRUE(view->connectAction()->isEnabled());
    EXPECT_TRUE(actionsItem("actionsForce")->isEnabled());

    // threeHosts sets no favourite field, so turning the toggle on filters Poste A out.
    view->filterBar()->favoritesToggle()->setChecked(true);
    run();
    EXPECT_EQ(view->selection(), kHostA) << "the selection itself stays";
    EXPECT_TRUE(view->detailBar()->isHidden());
    EXPECT_FALSE(view->connectAction()->isEnabled());

    view->filterBar()->favoritesToggle()->setChecked(false);
    run();
    EXPECT_FALSE(view->detailBar()->isHidden());
    EXPECT_EQ(view->detailBar()->nameLabel()->text(), "Poste A");
    EXPECT_TRUE(view->connectAction()->isEnabled());
    // The table's own row selection comes back too, not only the detail bar.
    EXPECT_TRUE(view->table()->selectionModel()->isRowSelected(rowOf(kHostA), {}));

    // The toolbar connects the selected host.
    view->connectAction()->trigger();
    run();
    EXPECT_EQ(windows.size(), 1u);
}

// The view's clock ticks every five seconds of virtual time, and relative texts change only on a
// tick.
TEST_F(HostsViewTest, RelativeTimesMoveWithTheFiveSecondClock) {
    signIn();
    makeView();
    // Counting from makeView, the expected ticks fall at 5 and 10 s. The refresh at 2 s is newer
    // than the last tick, so the first text shows. The tick at 5 s switches to the second text.
    // Four more seconds reach 9 s with no tick, and one more reaches 10 s, five seconds after the
    // saved tick.
    run(seconds(2));
    view->refresh();
    run();
    // The refresh is later than the clock's last tick.
    EXPECT_EQ(text(view->refreshedLabel()), "Actualisé à l’instant");
    run(seconds(3));
    EXPECT_EQ(text(view->refreshedLabel()), "Actualisé il y a moins d’une minute");
    const Date tick = view->tick();
    run(seconds(4));
    EXPECT_EQ(view->tick(), tick) << "the clock ticks every five seconds only";
    run(seconds(1));
    EXPECT_EQ(view->tick(), tick + seconds(5));
}

// The operator's name contains &, which action text treats as a mnemonic marker, so the menu shows
// it doubled while the subtitle keeps it single.
TEST_F(HostsViewTest, AccountMenuPagesGuideAndSignOut) {
    auto me = meAs(true, true);
    me["operator"]["display_name"] = "Dupont & Fils";
    http->on(kMe, ScriptedHTTPTransport::json(200, me));
    listAnswers(threeHosts());
    make();
    model->restoreSession();
    settle();
    signInWithPassword();
    makeView();
    auto item = [&](const char* name) { return view->accountMenu()->findChild<QAction*>(name); };
    EXPECT_EQ(item("accountDisplayName")->text(), "Dupont && Fils");
    // The name item is disabled, so it is shown for reading only.
    EXPECT_FALSE(item("accountDisplayName")->isEnabled());
    EXPECT_EQ(item("accountService")->text(), "Service : Production");
    EXPECT_EQ(view->subtitle(), "Connecté : Dupont & Fils");

    // Both web items open through the fixture's browser, in trigger order: the guide under the
    // endpoint's base URL, then the console URL.
    item("accountGuide")->trigger();
    item("accountWebConsole")->trigger();
    ASSERT_EQ(browser->opened.size(), 2u);
    EXPECT_EQ(browser->opened[0], model->endpoint().baseURL() + "/aide/console");
    EXPECT_EQ(browser->opened[1], model->endpoint().consoleURL());

    // Signing out logs the model out, restores the default title and hides the account's name
    // item.
    item("accountSignOut")->trigger();
    run();
    EXPECT_EQ(model->auth(), AuthState::loggedOut());
    EXPECT_EQ(view->title(), "Ostrel Aidra Console");
    EXPECT_TRUE(item("accountDisplayName")->isVisible() == false);
}

// Checks each column's title and ideal starting width, the clamps applied when resizing, and that
// the host column always takes the viewport width the other five leave.
TEST_F(HostsViewTest, EachColumnStaysWithinItsWidthsAndTheHostColumnTakesWhatIsLeft) {
    signIn();
    makeView();
    view->resize(1300, 600);
    run();
    ui::HostTableView* table = view->table();
    QHeaderView* header = table->horizontalHeader();
    struct Bounds {
        const char* title;
        int minimum, ideal, maximum;  // maximum 0: none
    };
    const std::vector<Bounds> columns{{"État", 90, 100, 130},       {"Poste", 180, 260, 0},
                                      {"Identité", 140, 160, 0},    {"Accès forcé", 130, 150, 0},
                                      {"Agent", 80, 100, 0},        {"Rattaché", 90, 110, 0}};
    constexpr int hostColumn = 1;
    const auto width = [&](int column) { return header->sectionSize(column); };
    const auto othersWidth = [&] {
        int sum = 0;
        for (int c = 0; c < 6; ++c) sum += c == hostColumn ? 0 : width(c);
        return sum;
    };
    for (int c = 0; c < 6; ++c) {
        SCOPED_TRACE(columns[c].title);
        EXPECT_EQ(table->model()->headerData(c, Qt::Horizontal).toString().toStdString(), columns[c].title);
        if (c != hostColumn) {
            EXPECT_EQ(width(c), columns[c].ideal) << "each column starts at its ideal width";
        }
    }
    // The five others start at 100 + 160 + 150 + 100 + 110 = 620 px, and the host column gets the
    // rest of the viewport.
    EXPECT_EQ(width(hostColumn), table->viewport()->width() - othersWidth());

    // The technician drags the right edge of "État" far to the right, then far to the left.
    const auto dragEdge = [&](int column, int by) {
        // One pixel inside the right edge, at mid-height, so the press falls on the section's
        // resize handle.
        const QPoint edge(header->sectionViewportPosition(column) + width(column) - 1, header->height() / 2);
        const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
            QMouseEvent event(type, at, header->viewport()->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
            QApplication::sendEvent(header->viewport(), &event);
        };
        send(QEvent::MouseButtonPress, edge, Qt::LeftButton);
        // Four moves of a quarter each, so a drag by 300 passes through 75, 150, 225 and 300.
        for (int step = 1; step <= 4; ++step) send(QEvent::MouseMove, edge + QPoint(by * step / 4, 0), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, edge + QPoint(by, 0), Qt::NoButton);
        run();
    };
    dragEdge(0, 300);
    // 300 px to the right clamps État at its maximum of 130; 300 px to the left clamps it at its
    // minimum of 90, and the host column gains the 40 px.
    EXPECT_EQ(width(0), 130);
    dragEdge(0, -300);
    EXPECT_EQ(width(0), 90);
    EXPECT_EQ(width(hostColumn), table->viewport()->width() - othersWidth()) << "the host column follows";

    for (int c : {2, 3, 4, 5}) {
        SCOPED_TRACE(columns[c].title);
        // A width below the minimum snaps up to it, and 400 is kept since these columns have no
        // maximum; each is put back to its ideal so later sums start from the same widths.
        header->resizeSection(c, 10);
        EXPECT_EQ(width(c), columns[c].minimum);
        header->resizeSection(c, 400);
        EXPECT_EQ(width(c), 400) << "no maximum";
        header->resizeSection(c, columns[c].ideal);
    }
    // The host column cannot be set directly: it returns to the remaining width.
    header->resizeSection(hostColumn, 20);
    EXPECT_EQ(width(hostColumn), table->viewport()->width() - othersWidth());

    // Wide neighbours leave the host column its minimum, and the table scrolls sideways.
    header->resizeSection(4, 1200);
    run();
    EXPECT_EQ(width(hostColumn), 180);
    EXPECT_GT(table->horizontalScrollBar()->maximum(), 0);
}

// A name with markup and an ampersand is shown literally, as plain text in the detail bar and in
// every label of the host column's cell.
TEST_F(HostsViewTest, HostNamesAreShownAsTheyAre) {
    signIn(true, true, {hostRecord(kHostA, "<b>Mac</b> & Co", true)});
    makeView();
    clickRow(0);
    EXPECT_EQ(view->detailBar()->nameLabel()->text(), "<b>Mac</b> & Co");
    EXPECT_EQ(view->detailBar()->nameLabel()->textFormat(), Qt::PlainText);
    auto* block = view->table()->indexWidget(view->table()->hostModel()->index(0, 1));
    for (auto* label : block->findChildren<QLabel*>()) EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

}  // namespace
}  // namespace aidra::testing
