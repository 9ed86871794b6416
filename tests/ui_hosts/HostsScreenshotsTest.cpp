// Screenshots of the host list and its sheets, in the process language, for people to look
// at: <build>/tests/ui_hosts/artefacts/<language>/. The list is shown in the main window,
// which opens at its smallest size (-smallest) and is also shown at 1280 by 800; every
// picture is checked for text that does not show whole.
#include <QPlainTextEdit>

#include "HostsViewFixture.hpp"
#include "core/l10n/AidraLocalization.hpp"
#include "support/QtTestApplication.hpp"
#include "ui/app/ConsoleCommands.hpp"
#include "ui/app/MainWindow.hpp"
#include "ui/hosts/CatalogueSheet.hpp"
#include "ui/hosts/CodeSheet.hpp"
#include "ui/hosts/FilterBar.hpp"
#include "ui/hosts/ForceSheet.hpp"
#include "ui/hosts/RemoveSheet.hpp"
#include "ui/hosts/RunningSessionsStrip.hpp"

namespace aidra::testing {
namespace {

using Json = nlohmann::json;

class HostsScreenshots : public HostsViewTest {
protected:
    static constexpr QSize kWide{1280, 800};

    ~HostsScreenshots() override {
        // The view is the fixture's: it leaves the window before the window goes.
        if (view) view->setParent(nullptr);
        window.reset();
        commands.reset();
    }

    static std::vector<Json> fleet() {
        auto hosts = threeHosts();
        hosts[0]["favorite"] = true;
        auto d = hostRecord("eeeeeeee-0000-4000-8000-000000000006", "MacBook de Chloé", true);
        d["workspace_id"] = kWorkspace;
        d["workspace_name"] = "Cabinet Dupont";
        d["platform"] = "macOS 13.6";
        d["agent_version"] = "0.1.0";
        d["enrolled_at"] = "2023-11-20T10:00:00Z";
        auto e = hostRecord("ffffffff-0000-4000-8000-000000000007", "iMac salle de réunion", false, false);
        e["group_name"] = "Salles";
        hosts.push_back(d);
        hosts.push_back(e);
        return hosts;
    }

    // The view as the main window shows it once signed in, at both sizes of the window.
    void shootWindow(const QString& name) {
        if (!window) {
            shared = std::shared_ptr<ConsoleModel>(model.get(), [](ConsoleModel*) {});
            commands = std::make_unique<ui::ConsoleCommands>(shared, browser);
            window = std::make_unique<ui::MainWindow>(shared, *commands, *defaults);
            window->setHostsPageFactory([this](QWidget* parent) {
                view->setParent(parent);
                return view.get();
            });
            window->show();
        }
        run();
        window->flushRender();
        ASSERT_EQ(window->currentPage(), view.get()) << name.toStdString();
        saveCheckedAtBothSizes(*window, kWide, name);
    }
    // A widget on its own at `size` (its own size when none).
    void shoot(QWidget& widget, const QString& name, QSize size = {}) {
        if (size.isValid()) widget.resize(size);
        widget.show();
        run();
        QCoreApplication::processEvents();
        const QImage image = saveCheckedPicture(widget, name);
        ASSERT_FALSE(image.isNull());
        EXPECT_GT(image.width(), 100);
    }

    std::shared_ptr<ConsoleModel> shared;
    std::unique_ptr<ui::ConsoleCommands> commands;
    std::unique_ptr<ui::MainWindow> window;
};

TEST_F(HostsScreenshots, TheListAtEachSize) {
    pin(kHostA);
    signIn(true, true, fleet());
    makeView();
    view->setSelection(std::string(kHostA));
    // Two running sessions in the strip above the table.
    view->connectTo(*hostNamed("Poste B"));
    view->connectTo(*hostNamed("MacBook de Chloé"));
    run();
    EXPECT_EQ(view->runningSessions()->cards().size(), 2u);
    shootWindow(QStringLiteral("hosts"));
    // As narrow as it goes: the detail bar's buttons under the host; it still fits the
    // main window's smallest width.
    view->setParent(nullptr);
    shoot(*view, QStringLiteral("hosts-narrow"), {400, 600});
    EXPECT_LE(view->width(), 860);
}

TEST_F(HostsScreenshots, Banners) {
    signIn(true, true, fleet());
    makeView();
    // The service's notice, then the offline host's.
    http->on(kAvailability, ScriptedHTTPTransport::json(200, {{"draining", true}}));
    run(ConsoleModel::refreshInterval);
    view->connectTo(*hostNamed("Poste C"));
    run();
    shootWindow(QStringLiteral("hosts-banners"));
}

TEST_F(HostsScreenshots, ServiceUnreachable) {
    signIn(true, true, fleet());
    makeView();
    http->on(kHosts, ScriptedHTTPTransport::unreachable());
    run(ConsoleModel::refreshInterval);
    ASSERT_TRUE(model->listError());
    shootWindow(QStringLiteral("hosts-service-unreachable"));
}

TEST_F(HostsScreenshots, NoMatchForASearch) {
    signIn(true, true, fleet());
    makeView();
    view->filterBar()->searchField()->setText(QStringLiteral("imprimante du 3e étage"));
    run();
    shootWindow(QStringLiteral("hosts-no-match"));
}

TEST_F(HostsScreenshots, EmptyStates) {
    storeSession();
    http->on(kMe, ScriptedHTTPTransport::json(200, meAs(true, false)));
    listAnswers({});
    make();
    makeView();
    shoot(*view, QStringLiteral("hosts-loading"), {860, 540});
    model->restoreSession();
    run();
    shootWindow(QStringLiteral("hosts-empty-manager"));
}

TEST_F(HostsScreenshots, EmptyForATechnician) {
    signIn(false, false, {});
    makeView();
    shootWindow(QStringLiteral("hosts-empty-technician"));
}

TEST_F(HostsScreenshots, Sheets) {
    signIn();
    makeView();
    view->present(ui::HostsSheet::force(*hostNamed("Poste A")));
    sheet<ui::ForceSheet>()->reasonEditor()->setPlainText(
        QString::fromStdString(aidra::tr("Poste : {0}", {"Poste A"})) + QStringLiteral(" — ") + QString(240, QLatin1Char('x')));
    shoot(*view->sheetDialog(), QStringLiteral("sheet-force"));
    view->present(ui::HostsSheet::force(*hostNamed("Poste A")));
    sheet<ui::ForceSheet>()->reasonEditor()->setPlainText(QStringLiteral("   "));
    shoot(*view->sheetDialog(), QStringLiteral("sheet-force-required"));
    view->present(ui::HostsSheet::code());
    sheet<ui::CodeSheet>()->codeField()->setText(QStringLiteral("123 456"));
    shoot(*view->sheetDialog(), QStringLiteral("sheet-code"));
    view->present(ui::HostsSheet::catalogue(*hostNamed("Poste A")));
    shoot(*view->sheetDialog(), QStringLiteral("sheet-catalogue"));
    sheet<ui::CatalogueSheet>()->tagsField()->setText(QStringLiteral("a,b,c,d,e,f,g,h,i,j,k,l,m"));
    sheet<ui::CatalogueSheet>()->save();
    shoot(*view->sheetDialog(), QStringLiteral("sheet-catalogue-error"));
    view->present(ui::HostsSheet::remove(*hostNamed("Poste A")));
    shoot(*view->sheetDialog(), QStringLiteral("sheet-remove"));
    http->on("DELETE /api/hosts/" + std::string(kHostA), ScriptedHTTPTransport::json(403, {{"error", "forbidden"}}));
    sheet<ui::RemoveSheet>()->remove();
    shoot(*view->sheetDialog(), QStringLiteral("sheet-remove-refused"));
}

}  // namespace
}  // namespace aidra::testing
