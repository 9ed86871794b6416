/*
 * Extends ModelTest with builders for the operator and host JSON answers, and with helpers that
 * build a HostsView over the fixture's model and drive it. The constructor scripts grants for the
 * three fixed hosts. signIn scripts the /me and list answers before make() builds the model.
 * makeView must come after make(), since it binds the view to *model. run advances virtual time,
 * handles Qt events and settles the executors, while the click and lookup helpers read rows,
 * banners, menus and sheets back from the view.
 */
#pragma once
// The host list over the real console model, on virtual time: every request goes to a
// scripted service, the model and the screen run on the manual `main` executor, and
// session windows and the enrolment and workspace sheets are recorded instead of shown.
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "model/ModelFixture.hpp"
#include "console/viewer/SessionPhase.hpp"
#include "core/proto/Base64URL.hpp"
#include "ui/hosts/HostsView.hpp"

namespace aidra::testing {

// Starts from meJSON() and overwrites only the operator's id and display name and the permissions
// object, so the role is "manager" or "technician" and can_force is passed through as given.
inline nlohmann::json meAs(bool manager, bool canForce, const std::string& id = kOperatorID,
                           const std::string& name = "Manon") {
    auto me = meJSON();
    me["operator"]["id"] = id;
    me["operator"]["display_name"] = name;
    me["permissions"] = {{"role", manager ? "manager" : "technician"}, {"can_force", canForce}};
    return me;
}

// Carries only the four fields every host needs; callers add workspace, group, tags, platform and
// the rest to the returned object.
inline nlohmann::json hostRecord(const std::string& id, const std::string& name, bool online, bool forceAllowed = true) {
    return {{"id", id}, {"name", name}, {"online", online}, {"force_allowed", forceAllowed}};
}

class HostsViewTest : public ModelTest {
protected:
    static constexpr const char* kHostA = "aaaaaaaa-0000-4000-8000-000000000001";
    static constexpr const char* kHostB = "bbbbbbbb-0000-4000-8000-000000000002";
    static constexpr const char* kHostC = "cccccccc-0000-4000-8000-000000000003";
    static constexpr const char* kWorkspace = "dddddddd-0000-4000-8000-000000000004";

    // Each start and forced-start session route of the three fixed hosts, and the claim route, get
    // the same grant, so connecting to any of them works without further scripting; no other host
    // id gets a session route here.
    HostsViewTest() {
        sessionFactory.grantOnStart = true;
        for (const char* host : {kHostA, kHostB, kHostC}) {
            http->on("POST /api/hosts/" + std::string(host) + "/session", grantAnswer());
            http->on("POST /api/hosts/" + std::string(host) + "/session/forced", grantAnswer());
        }
        http->on("POST /api/session/claim", grantAnswer());
    }
    // Resetting the view in the body and then handling events lets anything its teardown queued
    // run while ModelTest's model and executors still exist.
    ~HostsViewTest() override {
        view.reset();
        QCoreApplication::processEvents();
    }

    // A fixed session id, a 32-character ticket and 32 bytes of 7 in Base64URL; the same answer
    // serves every grant route.
    static http::HTTPResponse grantAnswer() {
        return ScriptedHTTPTransport::json(200, {{"session_id", "eeeeeeee-0000-4000-8000-000000000005"},
                                                 {"ticket", std::string(32, 'a')},
                                                 {"agent_pubkey", Base64URL::encode(Bytes(32, 7))}});
    }

    // Poste A (online, favourite of a client), Poste B (online, no forced access), Poste C (offline).
    static std::vector<nlohmann::json> threeHosts() {
        auto a = hostRecord(kHostA, "Poste A", true);
        a["workspace_id"] = kWorkspace;
        a["workspace_name"] = "Cabinet Dupont";
        a["group_name"] = "Accueil";
        a["tags"] = {"imprimante", "rdc"};
        a["platform"] = "macOS 14.4";
        a["agent_version"] = "0.1.0";
        a["enrolled_at"] = "2024-03-05T09:30:00Z";
        auto b = hostRecord(kHostB, "Poste B", true, false);
        auto c = hostRecord(kHostC, "Poste C", false);
        c["last_seen"] = "2020-01-01T00:00:00Z";
        return {a, b, c};
    }
    // Replaces the answer for kHosts, so every later list request, such as a refresh after an
    // action, gets this list.
    void listAnswers(const std::vector<nlohmann::json>& hosts) {
        http->on(kHosts, ScriptedHTTPTransport::json(200, {{"hosts", hosts}}));
    }

    // The screen, shown at the main window's smallest size.
    ui::HostsView& makeView(QAction* sharedRefresh = nullptr) {
        // The wall clock reads main's virtual time, so relative times in the view move only when
        // the test advances it.
        ui::HostsViewServices services{main, io, [this] { return wallClock(); }, browser};
        ui::HostsViewHooks hooks;
        // Session windows are recorded by host id in call order, repeats included, and both sheets
        // become empty placeholder dialogs named after the hook.
        hooks.openSessionWindow = [this](const std::string& id) { windows.push_back(id); };
        hooks.makeEnrolmentSheet = [this](QWidget* parent) { return placeholder("enrolmentSheet", parent); };
        hooks.makeWorkspaceSheet = [this](QWidget* parent) { return placeholder("workspaceSheet", parent); };
        // Runs last, so a test can replace any of the hooks above before the view is built.
        if (adjustHooks) adjustHooks(hooks);
        view = std::make_unique<ui::HostsView>(*model, services, hooks, sharedRefresh);
        view->resize(860, 540);
        view->show();
        settle();
        return *view;
    }
    // The dialog is parented so its parent deletes it; the counter tells tests how many sheets
    // were asked for.
    QDialog* placeholder(const char* name, QWidget* parent) {
        auto* dialog = new QDialog(parent);
        dialog->setObjectName(QLatin1String(name));
        ++placeholders;
        return dialog;
    }
    // The model's clock (ModelTest's wall clock) at the current virtual time.
    Date wallClock() const { return Date{} + std::chrono::hours(24 * 365 * 40) + main->now().time_since_epoch(); }

    // Signed in as a manager who may force (or as given), the first list arrived.
    void signIn(bool manager = true, bool canForce = true, std::vector<nlohmann::json> hosts = threeHosts()) {
        // Both answers are scripted before make(), so the model's first requests already find
        // them; restoreSession and a settle come before the password sign-in, whose answers settle
        // in turn.
        http->on(kMe, ScriptedHTTPTransport::json(200, meAs(manager, canForce)));
        listAnswers(hosts);
        make();
        model->restoreSession();
        settle();
        signInWithPassword();
        settle();
    }

    // Virtual time moves; io answers between the timers that fall due; Qt events run.
    void run(Duration d = Duration::zero()) {
        // With the default zero duration, only Qt events and the executors' pending work run.
        advance(d);
        QCoreApplication::processEvents();
        settle();
    }

    // Returns a copy of the first host with that name in the model's list, or nullopt; tests
    // dereference it directly, so the name must exist.
    std::optional<HostSummary> hostNamed(const std::string& name) const {
        for (const auto& h : model->hosts())
            if (h.name == name) return h;
        return std::nullopt;
    }
    // -1 when the host has no row, for example when the filters hide it.
    int rowOf(const std::string& hostID) const { return view->table()->hostModel()->rowOf(hostID).value_or(-1); }
    // Double-clicks at the centre of the row's rectangle in viewport coordinates, then runs so the
    // view's reaction settles.
    void doubleClickRow(int row) {
        const QPoint centre = view->table()->rowRect(row).center();
        QTest::mouseDClick(view->table()->viewport(), Qt::LeftButton, {}, centre);
        run();
    }
    void clickRow(int row) {
        QTest::mouseClick(view->table()->viewport(), Qt::LeftButton, {}, view->table()->rowRect(row).center());
        run();
    }
    // Looks up by object name; nullptr when the menu has no such action.
    static QAction* named(QMenu& menu, const char* name) { return menu.findChild<QAction*>(QLatin1String(name)); }
    QAction* actionsItem(const char* name) const { return view->actionsMenu()->findChild<QAction*>(QLatin1String(name)); }
    // Texts come in the order the view lists its banners, which the tests compare as a whole
    // vector.
    std::vector<std::string> bannerTexts() const {
        std::vector<std::string> out;
        for (auto* banner : view->banners()) out.push_back(banner->textLabel()->text().toStdString());
        return out;
    }
    // nullptr when no sheet is shown or the shown one is of another type.
    template <class Sheet>
    Sheet* sheet() const {
        return qobject_cast<Sheet*>(view->sheetDialog());
    }

    std::function<void(ui::HostsViewHooks&)> adjustHooks;
    // Owned by the fixture; the destructor resets it before the base class is torn down.
    std::unique_ptr<ui::HostsView> view;
    std::vector<std::string> windows;
    int placeholders = 0;
};

}  // namespace aidra::testing
