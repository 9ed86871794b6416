#pragma once
// The installer of the console on Linux: writes the new program beside the running one
// under a private name (owner only, not executable), flushes it, marks it executable and
// renames it over the old program in one step, so the program file is always either the
// old one or the whole new one. Relaunching asks the application to quit; the program's
// entry then starts the installed program in place of the ending process.
//
//   auto installer = std::make_shared<ExecutableInstaller>(ExecutableInstaller::runningProgram(), [] { quit(); });
//   ... after the event loop: if (installer->relaunchRequested()) installer->execInstalled(argv);
#include <atomic>
#include <filesystem>
#include <functional>

#include "ui/update/UpdateInstaller.hpp"

namespace aidra::ui {

class ExecutableInstaller final : public UpdateInstaller {
public:
    ExecutableInstaller(std::filesystem::path program, std::function<void()> quit);

    // The file of the running program (/proc/self/exe).
    static std::filesystem::path runningProgram();

    std::optional<std::string> install(const std::string& program) override;
    void relaunch() override;

    bool relaunchRequested() const { return relaunch_; }
    // Replaces the process with the installed program; returns only when that fails.
    void execInstalled(char** argv) const;

private:
    std::filesystem::path program_;
    std::function<void()> quit_;
    std::atomic<bool> relaunch_ = false;
};

}  // namespace aidra::ui
