// The workspace controller and the destination chooser over the real API client,
// against the development service: what the grants put on the wire.
#include "console/workspaces/APIClientWorkspaceService.hpp"
#include "console/workspaces/EnrolmentDestinationChooser.hpp"
#include "console/workspaces/WorkspaceController.hpp"
#include "support/ScriptedWorkspaceModel.hpp"
#include "core/dispatch/ManualExecutor.hpp"
#include "core/dispatch/SerialQueue.hpp"
#include "devservice/ApiService.hpp"
#include "devservice/DevService.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

// Service options are written with designated initializers, leaving the rest at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using namespace aidra;
using namespace std::chrono_literals;
using devservice::ApiService;

namespace {

// Fixture: starts the development service, logs in as its manager over a real HTTP transport, and
// wires a scripted model on the API-backed service. That service's work runs on a serial worker
// queue, while the controller's continuations run on the manual executor.
class WorkspacesOverDevService : public ::testing::Test {
protected:
    void SetUp() override {
        // The options set port 0, so the client is pointed at whatever baseURL() reports after
        // start.
        service.start();
        api = ApiService::of(service);
        client = std::make_shared<APIClient>(ServerEndpoint::parse(service.baseURL()),
                                             std::make_shared<http::CurlHTTPTransport>(), std::nullopt,
                                             APIClient::consoleUserAgent());
        // A manager login is required, because the controller makes no calls for any other
        // account.
        ASSERT_TRUE(std::holds_alternative<LoginAuthenticated>(client->login(ApiService::kManagerEmail, ApiService::kPassword)));
        model = std::make_shared<aidra::testing::ScriptedWorkspaceModel>(std::make_shared<APIClientWorkspaceService>(client, worker),
                                                                  executor);
        controller = WorkspaceController::make(model, executor);
    }
    void TearDown() override {
        // Each violation the service recorded fails the test, and then the service stops.
        for (const auto& v : api->violations()) ADD_FAILURE() << "violation: " << v;
        service.stop();
    }
    // Drains the manual executor until the controller's run ends, and fails here if runUntil gives
    // up while the controller is still busy.
    void settle() { ASSERT_TRUE(executor->runUntil([this] { return !controller->busy(); })); }
    // The body of the last request for this method and target.
    nlohmann::json lastBody(const std::string& method, const std::string& target) {
        // Searches from the newest request, so after repeated grants to the same target the last
        // body is read. A miss adds a failure and returns an empty JSON value.
        const auto requests = api->requests();
        for (auto it = requests.rbegin(); it != requests.rend(); ++it)
            if (it->method == method && it->target == target) return nlohmann::json::parse(it->body);
        ADD_FAILURE() << "no " << method << " " << target;
        return {};
    }

    devservice::DevService service{{.address = "127.0.0.1", .port = 0, .threads = 2}};
    std::shared_ptr<ApiService> api;
    std::shared_ptr<APIClient> client;
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    // A serial worker queue for the API service's calls, separate from the manual executor that
    // runs the controller.
    ExecutorRef worker = SerialQueue::make("test.workspaces.worker");
    std::shared_ptr<aidra::testing::ScriptedWorkspaceModel> model;
    std::shared_ptr<WorkspaceController> controller;
};

}  // namespace

TEST_F(WorkspacesOverDevService, SevenDaysSendsTheEndInUTCAndPermanentSendsTheFlag) {
    controller->refresh();
    settle();
    ASSERT_EQ(controller->error(), "");
    ASSERT_FALSE(controller->items().empty());
    ASSERT_FALSE(controller->operators().empty());
    // The run selects the first listed workspace and technician, so the grant target is built from
    // them.
    const std::string workspace = controller->selected();
    const std::string technician = controller->selectedOperator();
    const std::string target = "/api/workspaces/" + workspace + "/access/" + technician;

    controller->setHours(168);  // "7 jours"
    const Date pressed = std::chrono::system_clock::now();
    const auto sevenDays = controller->grantSelected(pressed);
    ASSERT_TRUE(sevenDays);
    controller->confirm(*sevenDays);
    settle();
    EXPECT_EQ(controller->error(), "");
    EXPECT_EQ(controller->notice(), "Accès attribué ; le titulaire doit se reconnecter.");
    const auto dated = lastBody("PATCH", target);
    ASSERT_TRUE(dated.contains("expires_at")) << dated.dump();
    EXPECT_FALSE(dated.contains("permanent"));
    const std::string end = dated["expires_at"];
    // The end sent is the press time plus 604800 seconds, formatted by RelayDate, and the trailing
    // Z is checked separately.
    EXPECT_EQ(end, RelayDate::format(pressed + 604800s));
    EXPECT_EQ(end.back(), 'Z');
    ASSERT_EQ(controller->accesses().size(), 1u);
    // Parsing the end that was sent gives the same instant the refreshed access list reports, so
    // the round trip keeps the value.
    EXPECT_EQ(RelayDate::parse(end), controller->accesses()[0].expiresAt);

    controller->setHours(0);  // "Permanent"
    const auto permanent = controller->grantSelected(std::chrono::system_clock::now());
    ASSERT_TRUE(permanent);
    EXPECT_EQ(permanent->end(), std::nullopt);
    controller->confirm(*permanent);
    settle();
    // The permanent grant's body is exactly the flag, with no expires_at key.
    EXPECT_EQ(lastBody("PATCH", target), nlohmann::json({{"permanent", true}}));
    ASSERT_EQ(controller->accesses().size(), 1u);
    EXPECT_EQ(controller->accessLabel(controller->accesses()[0]), "Permanent");

    // Revoking it, then a refused archive (the client still holds a host) shows the service's message.
    const auto revoke = controller->revokeSelected(controller->accesses()[0]);
    ASSERT_TRUE(revoke);
    controller->confirm(*revoke);
    settle();
    // A revoked delegation stays listed and is labelled as revoked rather than removed.
    ASSERT_EQ(controller->accesses().size(), 1u);
    EXPECT_EQ(controller->accessLabel(controller->accesses()[0]), "Révoqué");
    const auto archive = controller->archiveSelected();
    ASSERT_TRUE(archive);
    controller->confirm(*archive);
    settle();
    // The archive is refused, so some error is shown and no notice is set.
    EXPECT_NE(controller->error(), "");
    EXPECT_EQ(controller->notice(), "");
}

TEST_F(WorkspacesOverDevService, ChooserLoadsTheClientsAndBindsTheEnrolment) {
    bool closed = false;
    // The callback sets closed, and proceeding to enrolment must not call it.
    const auto chooser = EnrolmentDestinationChooser::make(model, executor, [&] { closed = true; });
    chooser->load();
    // No choice can be made before the list loads.
    EXPECT_FALSE(chooser->canContinue());
    ASSERT_TRUE(executor->runUntil([&] { return chooser->ready(); }));
    // The development service lists exactly one client.
    ASSERT_EQ(chooser->items().size(), 1u);
    chooser->setSelected(chooser->items()[0].id);
    ASSERT_TRUE(chooser->canContinue());
    chooser->proceed();
    // Proceeding makes an enrolment controller and records one enrolment on the model, bound to
    // the chosen client's id and name.
    ASSERT_TRUE(chooser->controller());
    ASSERT_EQ(model->enrolments.size(), 1u);
    EXPECT_EQ(model->enrolments[0].workspaceID, chooser->items()[0].id);
    EXPECT_EQ(model->enrolments[0].workspaceName, "Cabinet Martin");
    EXPECT_FALSE(closed);
}
