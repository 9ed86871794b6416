#pragma once
#include <exception>

#include "core/session/SessionEnding.hpp"

namespace aidra {

// The tunnel's rows of the error-to-ending table: a close from the relay is read by its
// code and reason, an unreadable peer key refuses the session for security, any other
// tunnel error is unknown with its description.
SessionEnding::ErrorMapping tunnelErrorRows();

// The ending that the host-side runtime reports for a tunnel's close error (none: normal).
SessionEnding sessionEndingFor(std::exception_ptr error);

}  // namespace aidra
