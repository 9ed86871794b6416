/*
 * Replaces the program file on disk with downloaded bytes and, once the application has quit,
 * executes the new file in place of the process. install writes a temporary file beside the
 * program and renames it over the program. relaunch only raises a flag and calls quit;
 * execInstalled, called later from the program's entry, acts on that flag.
 */
#include "ui/update/ExecutableInstaller.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/l10n/AidraLocalization.hpp"

namespace aidra::ui {

namespace {

// Loops over short writes and retries on EINTR. A zero-byte write counts as a failure, so the loop
// cannot spin.
bool writeAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

ExecutableInstaller::ExecutableInstaller(std::filesystem::path program, std::function<void()> quit)
    : program_(std::move(program)), quit_(std::move(quit)) {}

std::filesystem::path ExecutableInstaller::runningProgram() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

std::optional<std::string> ExecutableInstaller::install(const std::string& program) {
    const std::string failure =
        tr("La mise à jour n’a pas pu être installée. Vérifiez que le dossier de la console est accessible en écriture.");
    if (program_.empty() || !program_.has_parent_path()) return failure;
    std::string name = (program_.parent_path() / ("." + program_.filename().string() + ".update-XXXXXX")).string();
    // mkostemp rewrites the XXXXXX in place, so it needs a writable, terminated copy of the name.
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    // Created 0600: nobody runs it, nobody else reads it, until it is whole.
    const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0) return failure;
    const std::string temporary(buffer.data());
    // The data reaches the disk before the file becomes executable. The result of close is checked
    // as well.
    const bool written = writeAll(fd, program) && ::fsync(fd) == 0 && ::fchmod(fd, 0755) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), program_.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return failure;
    }
    // Flushing the directory makes the rename durable. A failure here is ignored because the
    // program is already in place.
    const int dir = ::open(program_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return std::nullopt;
}

void ExecutableInstaller::relaunch() {
    // Set before quitting, so the entry point sees the request after the event loop ends.
    relaunch_ = true;
    if (quit_) quit_();
}

void ExecutableInstaller::execInstalled(char** argv) const {
    if (!relaunch_ || program_.empty()) return;
    ::execv(program_.c_str(), argv);
}

}  // namespace aidra::ui
