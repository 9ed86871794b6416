#pragma once
// What the updater shows the technician. The dialogs implement it; tests record it.
#include <functional>
#include <string>

namespace aidra::ui {

class UpdatePrompt {
public:
    virtual ~UpdatePrompt() = default;
    // A newer version exists: `answer(true)` downloads, checks and installs it.
    virtual void offer(const std::string& version, std::function<void(bool install)> answer) = 0;
    // The technician's check found nothing newer than `current`.
    virtual void upToDate(const std::string& current) = 0;
    // Something went wrong; the text is ready to show.
    virtual void failed(const std::string& message) = 0;
};

}  // namespace aidra::ui
