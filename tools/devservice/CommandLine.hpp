#pragma once
#include <stdexcept>
#include <string>

#include "devservice/DevService.hpp"

namespace aidra::devservice {

// aidra-devservice's command line: the service's options, or a request for the usage text.
struct CommandLine {
    DevServiceOptions options;
    bool help = false;
};

// A command line that cannot be served; the text says which option and what is wrong.
class CommandLineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Checks every option (a port from 0 to 65535, an IP address, both TLS files given and
// readable); throws CommandLineError.
CommandLine parseCommandLine(int argc, const char* const* argv);
std::string usage(const std::string& program);
// Whether the options make the service reachable from other machines.
bool beyondLoopback(const DevServiceOptions& options);

}  // namespace aidra::devservice
