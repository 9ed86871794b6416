/*
 * Builds the model's session factory: it checks the services once, fills in the default queue,
 * decoder backend and clock makers, and returns a closure that assembles one session per setup.
 * Each call makes a viewer session on a queue of its own, a decoder on another, and a fresh frame
 * sink on the main executor, then hands them to SessionController::make. The services are captured
 * by value, so every later session shares the same main executor, pasteboard, transport factory
 * and limits.
 */
#include "console/session/SessionControllerFactory.hpp"

#include <stdexcept>

#include "console/session/SessionController.hpp"
#include "console/viewer/ViewerSession.hpp"
#include "core/dispatch/SerialQueue.hpp"
#include "media/h264/AVCodecDecoderBackend.hpp"

namespace aidra {

SessionFactory sessionControllerFactory(SessionControllerServices s) {
    // Required services fail here, at factory creation, not when a session is made; the defaults
    // are filled in so the closure can call each maker without checking.
    if (!s.main || !s.pasteboard || !s.makeTransport)
        throw std::invalid_argument("sessionControllerFactory: main, pasteboard and makeTransport are required");
    if (!s.makeQueue) s.makeQueue = [](const std::string& label) -> ExecutorRef { return SerialQueue::make(label); };
    if (!s.makeDecoderBackend) s.makeDecoderBackend = [] { return makeAVCodecDecoderBackend(); };
    if (!s.makeClock) s.makeClock = []() -> std::shared_ptr<KeepAliveClock> { return std::make_shared<SystemKeepAliveClock>(); };
    return [s = std::move(s)](SessionSetup setup) -> std::shared_ptr<RegisteredSession> {
        ViewerSession::Services services;
        services.pins = setup.pins;
        services.obtainGrant = std::move(setup.obtainGrant);
        services.makeTransport = s.makeTransport;
        // Each makeClock call yields a separate clock, so pings and statistics never share one.
        services.pingClock = s.makeClock();
        services.statsClock = s.makeClock();
        services.executor = s.makeQueue(ViewerSession::queueLabel());
        services.callbacks = s.main;
        services.limits = s.limits;
        auto session = ViewerSession::make(setup.kind, setup.endpoint, std::move(services));
        auto decoder = VideoDecoder::make(s.makeQueue(VideoDecoder::queueLabel()), s.makeDecoderBackend());
        return SessionController::make(setup, {.session = viewerEngine(std::move(session)),
                                               .decoder = std::move(decoder),
                                               .frameSink = std::make_shared<FrameSink>(s.main),
                                               .pasteboard = s.pasteboard,
                                               .main = s.main,
                                               .wallClock = {}});
    };
}

}  // namespace aidra
