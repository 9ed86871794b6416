#pragma once
// The running program's reverse-domain identifier, the part a bundle identifier
// plays elsewhere. It is derived from the build's AppIdentifierPrefix: the console
// presents consoleIdentifier(), the host application hostIdentifier(). A program
// that presents neither (tests, tools) has the empty identifier.
//
//   int main() { aidra::settings::setApplicationIdentifier(aidra::settings::consoleIdentifier()); ... }
//
// Set it before the first translated text: the process language is chosen once.
#include <string>

namespace aidra::settings {

std::string hostIdentifier();     // AppIdentifierPrefix + ".aidra"
std::string consoleIdentifier();  // AppIdentifierPrefix + ".aidra.console"

void setApplicationIdentifier(std::string identifier);
std::string applicationIdentifier();

}  // namespace aidra::settings
