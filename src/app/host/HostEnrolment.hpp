#pragma once
// Enrolling this computer with a company of the support service, and removing that
// enrolment, as the host program's two other modes. Each returns the program's exit code.
#include <memory>

#include "core/host/HostCommandLine.hpp"
#include "core/host/PosixTerminal.hpp"

namespace aidra {

// The ceremony with the code of the command line: 0 enrolled, 1 failed, 3 abandoned or the
// words refused.
int enrolThisComputer(const HostCommandLine& options, const std::shared_ptr<PosixTerminal>& tty);
// 0 removed (or nothing to remove), 1 when the keychain refused.
int unenrolThisComputer(const TerminalDevice& tty);

}  // namespace aidra
