// The same two screens when something goes wrong: the client's program killed, the service
// stalling while a session runs, a frame changed on its way through the relay. Each ends as
// the technician must read it, with nothing left running and nothing shown that should not be.
#include <gtest/gtest.h>

#include <QAction>

#include "SystemFixture.hpp"
#include "ui/common/Banner.hpp"
#include "ui/hosts/SessionPreviewCard.hpp"

namespace aidra::testing {
namespace {

using namespace std::chrono_literals;
using devservice::ApiFault;

bool near(const QColor& seen, std::uint32_t rgb, int tolerance = 24) {
    const QColor want(static_cast<QRgb>(rgb));
    return std::abs(seen.red() - want.red()) <= tolerance && std::abs(seen.green() - want.green()) <= tolerance &&
           std::abs(seen.blue() - want.blue()) <= tolerance;
}

// The colour the live view paints a quarter of the way into the picture (away from the
// client's pointer, drawn at the centre of its screen).
QColor colourShown(ui::RemoteDisplayView& view) {
    const QRect image = view.imageRect();
    if (image.isEmpty()) return Qt::transparent;
    return view.grab().toImage().pixelColor(image.left() + image.width() / 4, image.top() + image.height() / 4);
}

using SystemFaults = WholeSystem;

// An enrolled host online in the list: connected from its row, its relay connection dropped
// mid-session; the console reads a lost link, the host reconnects by itself, and a new
// session from the list reaches it again.
TEST_F(SystemFaults, AnEnrolledHostsRelayDroppedMidSessionReconnectsAndTakesANewSession) {
    signIn();
    const std::string hostID = enrolHost("Poste de Léa");
    ASSERT_FALSE(hostID.empty());
    host = startHost({"--consent=accept"});
    ASSERT_TRUE(hostPrinted("en attente de votre technicien.")) << host->output();
    ASSERT_TRUE(refreshUntilListedOnline(hostID));
    saveScreenshot(console->shell().mainWindow(), QStringLiteral("system-hosts-online"));

    const std::string first = connectFromList(hostID);
    ASSERT_FALSE(first.empty());
    auto session = controller(first);
    ASSERT_TRUE(waitFor([&] { return session->isLive(); })) << host->output();
    expectHostPicture(*sessionWindow(first));
    EXPECT_TRUE(hostPrinted("Technicien : Manon Responsable")) << host->output();

    devservice::HostQuery byID;
    byID.hostID = hostID;
    const auto presence = svc.tickets().findHost(byID);
    ASSERT_TRUE(presence);
    ASSERT_TRUE(svc.relay().dropHost(presence->sessionID));
    ASSERT_TRUE(waitFor([&] { return session->isEnded(); }));
    EXPECT_FALSE(session->ending()->byOperator);
    EXPECT_EQ(session->ending()->message, "La liaison a été perdue sans fermeture propre — réseau coupé, ou service injoignable.");
    ASSERT_TRUE(waitFor([&] { return sessionWindow(first)->content()->phasePanel() != nullptr; }));
    EXPECT_FALSE(sessionWindow(first)->content()->showsLiveImage());

    // The host comes back under a new relay connection, and is online again on the list.
    ASSERT_TRUE(waitFor([&] {
        const auto again = svc.tickets().findHost(byID);
        return again && again->sessionID != presence->sessionID;
    })) << host->output();
    EXPECT_FALSE(host->wait(std::chrono::milliseconds(0))) << host->output();
    ASSERT_TRUE(refreshUntilListedOnline(hostID));
    const std::string second = connectFromList(hostID);
    ASSERT_FALSE(second.empty());
    ASSERT_NE(second, first);
    auto again = controller(second);
    ASSERT_TRUE(waitFor([&] { return again->isLive(); })) << host->output();
    expectHostPicture(*sessionWindow(second));
    desktop->fill(0x00FF00);
    EXPECT_TRUE(waitFor([&] { return near(colourShown(*sessionWindow(second)->content()->liveView()), 0x00FF00); }))
        << colourShown(*sessionWindow(second)->content()->liveView()).name().toStdString() << host->output();
}

TEST_F(SystemFaults, TheClientsProgramKilledEndsTheSessionAsALostLink) {
    auto s = openLiveCodeSession();
    ASSERT_TRUE(s.controller && s.controller->isLive());
    host->signal(SIGKILL);
    ASSERT_TRUE(host->wait());
    ASSERT_TRUE(waitFor([&] { return s.controller->isEnded(); }));
    const ViewerEnding ending = *s.controller->ending();
    EXPECT_FALSE(ending.byOperator);
    EXPECT_FALSE(ending.beforeConsent);
    EXPECT_EQ(ending.severity, ViewerEnding::Severity::warning);
    EXPECT_EQ(ending.message, "La liaison a été perdue sans fermeture propre — réseau coupé, ou service injoignable.");
    EXPECT_TRUE(!ending.closeCode || *ending.closeCode == 1006);
    ASSERT_TRUE(waitFor([&] { return s.window->content()->phasePanel() != nullptr; }));
    EXPECT_EQ(s.window->content()->phasePanel()->objectName().toStdString(), "endPanel");
    EXPECT_FALSE(s.window->content()->showsLiveImage());
    EXPECT_EQ(s.controller->journal().back().substr(10), ending.message);
    saveScreenshot(*s.window, QStringLiteral("system-host-killed"));
}

TEST_F(SystemFaults, AStalledServiceLeavesTheListAsItWasSaysSoAndHoldsBackNothingElse) {
    host = startHost({"--code", "--consent=accept"});
    const std::string code = printedCode(*host);
    ASSERT_EQ(code.size(), 6u) << host->output();
    signIn();
    ConsoleModel& model = *console->shell().model();
    ui::HostsView* hosts = hostsView();
    ASSERT_NE(hosts, nullptr);
    const auto listed = model.hosts();
    ASSERT_FALSE(listed.empty());

    // The host list's service stops answering (then, when it does, it is unavailable).
    ApiFault stall;
    stall.delay = 60s;
    stall.status = 503;
    stall.errorCode = "service_unavailable";
    stall.times = 1;
    api->inject("GET /api/hosts", stall);
    hosts->refreshAction()->trigger();
    ASSERT_TRUE(waitFor([&] { return model.refreshing(); }));
    EXPECT_TRUE(waitFor([&] { return hosts->activityIndicator()->isVisible(); })) << "the list says it is refreshing";
    EXPECT_EQ(hosts->filteredHosts().size(), listed.size());

    // Meanwhile the technician joins the client, whose session does not wait for the list.
    const std::string id = joinByCode(code);
    ASSERT_FALSE(id.empty());
    auto session = controller(id);
    ASSERT_TRUE(session);
    EXPECT_TRUE(waitFor([&] { return session->isLive(); })) << "the session waited for the stalled list";
    EXPECT_TRUE(model.refreshing());
    desktop->fill(0xFF8000);
    EXPECT_TRUE(waitFor([&] { return near(colourShown(*sessionWindow(id)->content()->liveView()), 0xFF8000); }));

    // The running session's card on the list shows the client's screen too.
    {
        auto cards = hosts->runningSessions()->cards();
        ASSERT_EQ(cards.size(), 1u);
        auto* preview = qobject_cast<ui::FrameView*>(cards[0]->preview());
        ASSERT_NE(preview, nullptr);
        EXPECT_TRUE(waitFor([&] {
            const QRect r = preview->imageRect();
            return !r.isEmpty() && near(preview->grab().toImage().pixelColor(r.left() + r.width() / 4, r.top() + r.height() / 4), 0xFF8000);
        }));
    }
    // The answer comes: the list keeps its hosts and shows why it is not fresh.
    api->releaseDelays();
    ASSERT_TRUE(waitFor([&] { return !model.refreshing(); }));
    ASSERT_TRUE(model.listError().has_value());
    EXPECT_EQ(model.hosts().size(), listed.size());
    EXPECT_TRUE(waitFor([&] {
        for (auto* banner : hosts->banners())
            if (banner->isVisible() && banner->textLabel()->text().toStdString() == *model.listError()) return true;
        return false;
    })) << *model.listError();
    saveScreenshot(console->shell().mainWindow(), QStringLiteral("system-stalled-service"));

    // The service back: the next refresh clears the message; the session ran on throughout.
    hosts->refreshAction()->trigger();
    EXPECT_TRUE(waitFor([&] { return !model.refreshing() && !model.listError(); }));
    EXPECT_TRUE(session->isLive());
}

TEST_F(SystemFaults, AFrameTamperedWithInTheRelayEndsTheSessionWithNothingShownFromIt) {
    auto s = openLiveCodeSession();
    ASSERT_TRUE(s.controller && s.controller->isLive());
    ASSERT_FALSE(s.relaySession.empty());
    ui::RemoteDisplayView& live = *s.window->content()->liveView();

    // The next picture of the client's screen is changed on its way.
    ASSERT_TRUE(svc.relay().tamperNextFromHost(s.relaySession, MsgType::video));
    desktop->fill(0xFF8000);
    bool shown = false;
    ASSERT_TRUE(waitFor([&] {
        shown = shown || near(colourShown(live), 0xFF8000);
        return s.controller->isEnded();
    }));
    EXPECT_FALSE(shown) << "the changed picture reached the screen";
    const ViewerEnding ending = *s.controller->ending();
    EXPECT_EQ(ending.closeCode, 4400);
    EXPECT_EQ(ending.wireReason, "protocol_error");
    EXPECT_EQ(ending.severity, ViewerEnding::Severity::alarm);
    EXPECT_EQ(ending, ViewerEnding::authenticationFailed(false));
    EXPECT_TRUE(live.layer()->take().frame.empty()) << "the last picture went with the session";
    ASSERT_TRUE(waitFor([&] { return s.window->content()->phasePanel() != nullptr; }));
    EXPECT_EQ(s.window->content()->phasePanel()->objectName().toStdString(), "endPanel");
    saveScreenshot(*s.window, QStringLiteral("system-tampered-frame"));

    // The client's program hears of the protocol error and ends on it.
    const auto status = host->wait();
    ASSERT_TRUE(status) << host->output();
    EXPECT_EQ(*status, 1);
    EXPECT_TRUE(hostPrinted("ne s'entendent pas")) << host->output();
}

}  // namespace
}  // namespace aidra::testing
