#pragma once
// The model's factory of real sessions: each new session is a SessionController with a
// new viewer session (on a serial queue of its own, with a system keep-alive clock for
// pings and one for statistics), a new video decoder (on its own serial queue) and a new,
// empty frame sink.
//
//   auto factory = aidra::sessionControllerFactory({.main = mainExecutor, .pasteboard = clipboard,
//                                                   .makeTransport = aidra::WebSocketTransport::factory()});
//   ConsoleModelServices services = standardConsoleModelServices(main, io, browser, factory, ceremonies);
#include <functional>
#include <memory>
#include <string>

#include "console/model/RegisteredSession.hpp"
#include "core/channel/SealedChannel.hpp"
#include "core/clipboard/ClipboardAccess.hpp"
#include "core/dispatch/Executor.hpp"
#include "core/transport/KeepAliveClock.hpp"
#include "core/transport/TunnelTransport.hpp"
#include "media/h264/VideoDecoderBackend.hpp"

namespace aidra {

struct SessionControllerServices {
    ExecutorRef main;                              // the interface's thread: every observer runs there
    std::shared_ptr<ClipboardAccess> pasteboard;   // this computer's clipboard
    TransportFactory makeTransport;                // the relay connection
    // Defaults: a SerialQueue with that label, the libavcodec decoder, a SystemKeepAliveClock.
    std::function<ExecutorRef(const std::string& label)> makeQueue;
    std::function<std::shared_ptr<VideoDecoderBackend>()> makeDecoderBackend;
    std::function<std::shared_ptr<KeepAliveClock>()> makeClock;
    ChannelLimits limits;
};

// Throws std::invalid_argument when main, pasteboard or makeTransport is missing.
SessionFactory sessionControllerFactory(SessionControllerServices services);

}  // namespace aidra
