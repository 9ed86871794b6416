#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "core/host/SessionEvent.hpp"

namespace aidra {

// What the person at the host reads about the session, translated into the process's
// language: one line per event (the forced-session notices take several), and the
// consent question. Texts from the technician's side arrive cleaned by the runtime and are
// shown as plain text.
namespace SessionEventText {

// Empty for an event that says nothing to the person (no provider announced).
std::vector<std::string> lines(const SessionEvent& event);

// The consent question: who asks, the four words to compare, the question itself.
std::vector<std::string> consentQuestion(std::string_view technician, std::string_view words);
std::string consentRepeat();
std::string consentGivenByOption(bool accepted);
std::string chatHint();
std::string chatFailed(std::string_view reason);

}  // namespace SessionEventText
}  // namespace aidra
