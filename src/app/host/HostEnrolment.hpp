#pragma once
// Enrolling this computer with a company of the support service, and removing that
// enrolment, as the host program's two other modes. Each returns the program's exit code.
#include "core/host/HostCommandLine.hpp"

namespace aidra {

// The ceremony with the code of the command line: 0 enrolled, 1 failed, 3 abandoned or the
// words refused.
int enrolThisComputer(const HostCommandLine& options);
// 0 removed (or nothing to remove), 1 when the keychain refused.
int unenrolThisComputer();

}  // namespace aidra
