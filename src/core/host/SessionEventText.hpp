#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "core/host/SessionEvent.hpp"

namespace aidra {

// What the person at the host reads about the session, translated into the process's
// language: one line per event (the forced-session notices and a chat of several lines take
// several), and the consent question. Texts from the technician's side arrive cleaned by the
// runtime; names also lose what could pass for the four words (RelayText), and a chat is
// shown line by line, each with the technician's prefix. Every text from outside stands in its
// line as a TerminalField, for writeTerminalLines to lay it out on the terminal's rows.
namespace SessionEventText {

// Empty for an event that says nothing to the person (no provider announced).
std::vector<std::string> lines(const SessionEvent& event);

// A technician's name as the person reads it.
std::string technicianName(std::string_view name);

// The consent question, in two steps. First: who asks, and whether the person wants to share.
std::vector<std::string> sharingQuestion(std::string_view technician);
// Then the four words: to compare with those the technician reads, or, where the hello
// carried this computer's signed identity, the words the technician reads if any.
std::vector<std::string> wordsQuestion(std::string_view words, bool identityAttested);
// The person does not want to share.
std::string sharingDeclined();
std::string consentRepeat();
std::string consentGivenByOption(bool accepted);
std::string chatHint();
std::string chatFailed(std::string_view reason);

}  // namespace SessionEventText
}  // namespace aidra
