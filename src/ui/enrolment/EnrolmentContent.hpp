#pragma once
// The content of each step of the enrolment sheet, built anew from the step's values; the
// buttons inside call what they are given. Each widget is made without a parent.
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/enrolment/EnrolmentStep.hpp"
#include "console/service/ServiceRecords.hpp"

namespace aidra::ui::enrolmentContent {

// A small progress indicator and "Ouverture d’un rattachement…".
QWidget* opening();
// The code, its validity, the invitation link with its QR code (none: no link block), the
// instructions and the join notice when there is one.
QWidget* codePanel(const EnrolmentTicket& ticket, const std::optional<std::string>& link, bool linkCopied,
                   const std::optional<std::string>& joinError, std::function<void()> copyLink);
// The four words to read aloud, whether the key arrived, and the two answers.
QWidget* comparisonPanel(const std::vector<std::string>& words, bool keyAnnounced, std::function<void()> wordsDiffer,
                         std::function<void()> wordsMatch);
// The compact words while the host's key is awaited.
QWidget* awaitingKeyPanel(const std::vector<std::string>& words);
// The outcome's banner, naming the enrolled host once the list holds it.
QWidget* outcomePanel(const EnrolmentOutcome& outcome, const std::optional<std::string>& hostName);
// A failed opening's warning.
QWidget* failurePanel(const std::string& message);

}  // namespace aidra::ui::enrolmentContent
