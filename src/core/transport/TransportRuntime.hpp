#pragma once
#include <boost/asio/io_context.hpp>

namespace aidra::transportRuntime {

// The io_context every WebSocket transport runs on (each keeps to its own strand), with two
// threads of its own. At exit it waits, briefly, for the connections still closing.
boost::asio::io_context& context();

// A connection that sent or is sending its close frame and waits for the other side's, from
// the close request until it ends. Safe from any thread, and after the exit began.
void closingStarted();
void closingEnded();

}  // namespace aidra::transportRuntime
