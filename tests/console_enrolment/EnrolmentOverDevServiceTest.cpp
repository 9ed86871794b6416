// The enrolment controller over the real API client against the development service:
// an enrolment opened, a code the service does not know yet, and the withdrawal.
#include "console/enrolment/APIClientEnrolmentService.hpp"
#include "console/enrolment/EnrolmentController.hpp"
#include "core/dispatch/ManualExecutor.hpp"
#include "core/dispatch/SerialQueue.hpp"
#include "core/proto/Base64URL.hpp"
#include "core/secrets/InMemorySecretStore.hpp"
#include "devservice/ApiService.hpp"
#include "devservice/DevService.hpp"
#include "support/ScriptedCeremonySession.hpp"

#include <gtest/gtest.h>

// Service options are written with designated initializers, leaving the rest at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using namespace aidra;
using devservice::ApiService;
using Case = EnrolmentStep::Case;

TEST(EnrolmentOverDevService, OpenAnUnknownCodeThenWithdraw) {
    // Port 0; the test reads the actual port back from service.port() to build the expected link.
    devservice::DevService service{{.address = "127.0.0.1", .port = 0, .threads = 2}};
    service.start();
    // Gives access to the service's stored enrolments and any protocol violations it recorded.
    const auto api = ApiService::of(service);
    const auto endpoint = ServerEndpoint::parse(service.baseURL());
    auto client = std::make_shared<APIClient>(endpoint, std::make_shared<http::CurlHTTPTransport>(), std::nullopt,
                                              APIClient::consoleUserAgent());
    // Logs in with the service's manager account before any enrolment call is made.
    ASSERT_TRUE(std::holds_alternative<LoginAuthenticated>(client->login(ApiService::kManagerEmail, ApiService::kPassword)));

    const auto executor = std::make_shared<ManualExecutor>();
    const auto sessions = std::make_shared<aidra::testing::ScriptedCeremonySessionFactory>();
    // Requests go through the real API client on a serial worker queue. The test applies their
    // results by pumping the manual executor with runUntil.
    const auto controller = EnrolmentController::make(
        {executor, std::make_shared<APIClientEnrolmentService>(client, SerialQueue::make("test.enrolment.worker")),
         sessions, endpoint, std::make_shared<PinStore>(std::make_shared<InMemorySecretStore>())},
        std::nullopt, std::nullopt, [] { return std::set<std::string>{}; }, [] {});

    controller->open();
    // Pumps the executor until the step leaves opening; the assertion fails if that never happens.
    ASSERT_TRUE(executor->runUntil([&] { return controller->step().kind() != Case::opening; }));
    // On an unexpected step, the failure text is printed to explain it.
    ASSERT_EQ(controller->step().kind(), Case::waitingForClient) << controller->step().failure();
    const EnrolmentTicket ticket = *controller->step().ticket();
    ASSERT_TRUE(ticket.id);
    // The service now holds a record under the ticket's id.
    EXPECT_EQ(api->enrolments().count(*ticket.id), 1u);
    EXPECT_EQ(controller->enrolmentLink(ticket.code), "http://127.0.0.1:" + std::to_string(service.port()) +
                                                          "/rattachement/#code=" + ticket.code);

    // No host has presented the code: the claim is not found, and the technician can join again.
    controller->join();
    auto& session = sessions->last();
    // A 32-byte key, base64url-encoded, is sent as the claim's public key.
    session.requestGrant(Base64URL::encode(Bytes(32, 0x17)));
    ASSERT_TRUE(executor->runUntil([&] { return session.grantResult.has_value(); }));
    ASSERT_FALSE(session.grantResult->ok());
    // No host has presented the code, so the real service answers with notFound.
    EXPECT_TRUE(session.grantResult->failure().is(APIError::Kind::notFound));
    session.endWithGrantFailure();
    executor->runUntilIdle();
    // The session's end after the failed grant puts the step back in waiting, with the
    // controller's own join notice.
    EXPECT_EQ(controller->step(), EnrolmentStep::waitingForClient(ticket));
    EXPECT_EQ(controller->joinError(), EnrolmentController::joinNotice());

    bool closed = false;
    // The callback runs once the withdrawal has answered; only then is the record expected to be
    // gone.
    controller->cancel([&] { closed = true; });
    ASSERT_TRUE(executor->runUntil([&] { return closed; }));
    EXPECT_EQ(api->enrolments().count(*ticket.id), 0u);
    // Each violation the service recorded is reported as a separate test failure.
    for (const auto& v : api->violations()) ADD_FAILURE() << "violation: " << v;
    service.stop();
}
