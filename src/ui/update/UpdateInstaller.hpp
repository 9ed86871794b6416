#pragma once
// Puts a verified program in place of the running one and starts it again. Called only
// with a program whose signature was checked.
#include <optional>
#include <string>

namespace aidra::ui {

class UpdateInstaller {
public:
    virtual ~UpdateInstaller() = default;
    // Replaces the program; none on success, else the text to show. On failure the old
    // program is left as it was.
    virtual std::optional<std::string> install(const std::string& program) = 0;
    // Quits the console and starts the installed program once it has quit.
    virtual void relaunch() = 0;
};

}  // namespace aidra::ui
