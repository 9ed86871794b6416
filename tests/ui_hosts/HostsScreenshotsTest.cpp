// Screenshots of the host list and its sheets, in the process language, at the main
// window's smallest size and wide, for people to look at:
// <build>/tests/ui_hosts/artefacts/<language>/.
#include <QFile>
#include <QPlainTextEdit>

#include "HostsViewFixture.hpp"
#include "core/l10n/AidraLocalization.hpp"
#include "support/QtTestApplication.hpp"
#include "ui/hosts/CatalogueSheet.hpp"
#include "ui/hosts/CodeSheet.hpp"
#include "ui/hosts/ForceSheet.hpp"
#include "ui/hosts/RemoveSheet.hpp"

namespace aidra::testing {
namespace {

using Json = nlohmann::json;

class HostsScreenshots : public HostsViewTest {
protected:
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
    void shoot(QWidget& widget, const QString& name, QSize size = {}) {
        if (size.isValid()) widget.resize(size);
        widget.show();
        run();
        QCoreApplication::processEvents();
        const QImage image = widget.grab().toImage();
        ASSERT_FALSE(image.isNull());
        const QString path = artefactDirectory() + QLatin1Char('/') + name + QStringLiteral(".png");
        ASSERT_TRUE(image.save(path, "PNG")) << path.toStdString();
        EXPECT_GT(image.width(), 100);
        EXPECT_TRUE(QFile::exists(path));
    }
};

TEST_F(HostsScreenshots, TheListAtEachSize) {
    pin(kHostA);
    signIn(true, true, fleet());
    makeView();
    view->setSelection(std::string(kHostA));
    view->connectTo(*hostNamed("Poste B"));
    run();
    shoot(*view, QStringLiteral("hosts-860x540"), {860, 540});
    shoot(*view, QStringLiteral("hosts-wide"), {1280, 800});
    EXPECT_FALSE(view->filterBar()->isNarrow()) << "the wide filter bar fits at 1280 points";
    // As narrow as it goes: the detail bar's buttons under the host; it still fits the
    // main window's smallest width.
    shoot(*view, QStringLiteral("hosts-narrow"), {400, 600});
    EXPECT_LE(view->width(), 860);

    // Banners: the service's notice, then the offline host's.
    http->on(kAvailability, ScriptedHTTPTransport::json(200, {{"draining", true}}));
    run(ConsoleModel::refreshInterval);
    view->connectTo(*hostNamed("Poste C"));
    run();
    shoot(*view, QStringLiteral("hosts-banners-860x540"), {860, 540});
    shoot(*view, QStringLiteral("hosts-banners-wide"), {1280, 800});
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
    shoot(*view, QStringLiteral("hosts-empty-manager"), {860, 540});
    view.reset();
    signIn(false, false, {});
    makeView();
    shoot(*view, QStringLiteral("hosts-empty-technician"), {860, 540});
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
    sheet<ui::CatalogueSheet>()->tagsField()->setText(QStringLiteral("a,b,c,d,e,f,g,h,i,j,k,l,m"));
    sheet<ui::CatalogueSheet>()->save();
    shoot(*view->sheetDialog(), QStringLiteral("sheet-catalogue-error"));
    http->on("DELETE /api/hosts/" + std::string(kHostA), ScriptedHTTPTransport::json(403, {{"error", "forbidden"}}));
    view->present(ui::HostsSheet::remove(*hostNamed("Poste A")));
    sheet<ui::RemoveSheet>()->remove();
    shoot(*view->sheetDialog(), QStringLiteral("sheet-remove-refused"));
}

}  // namespace
}  // namespace aidra::testing
