/*
 * Starts and runs the keeper process. start() spawns `command` with the keeper's argument, the
 * display and the owner window in decimal. run() is that process's whole body: it parses the
 * window back, takes CLIPBOARD over from it through an X11Clipboard of its own, and serves until
 * another client takes it or lifetime passes.
 */
#include "platform/x11/X11ClipboardKeeper.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>

#include <charconv>

#include "aidra/BuildConfig.hpp"
#include "core/dispatch/SerialQueue.hpp"
#include "platform/x11/X11Clipboard.hpp"
#include "platform/x11/X11Error.hpp"

extern char** environ;

namespace aidra::X11ClipboardKeeper {

bool start(const std::vector<std::string>& command, const std::string& display, std::uint32_t owner) {
    if (command.empty()) return false;
    std::vector<std::string> args(command);
    // The owner goes in decimal, which run() parses back with from_chars: window 12345 becomes
    // "12345".
    args.insert(args.end(), {std::string(argument), display, std::to_string(owner)});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // Nothing of the program's terminal or pipes: whoever reads its output sees it end with it.
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&files, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so the command's first element must be a path; the result
    // tells only whether the spawn worked, not how the keeper ends.
    const int rc = posix_spawn(&pid, argv[0], &files, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
    return rc == 0;
}

int run(const std::string& display, std::string_view owner) {
    std::uint32_t window = 0;
    // Trailing characters or window 0 are unusable arguments: exit status 2.
    if (std::from_chars(owner.data(), owner.data() + owner.size(), window).ptr != owner.data() + owner.size() ||
        window == 0)
        return 2;
    auto timers = SerialQueue::make(std::string(build::kAppIdentifierPrefix) + ".aidra.clipboard");
    try {
        X11Clipboard::Settings settings;
        settings.displayName = display;
        settings.timeout = std::chrono::seconds(10);  // a copy of up to 8 MiB, however busy the server
        X11Clipboard board(std::move(settings), timers);
        if (!board.takeOver(window)) return 1;
        return board.serveUntilTaken(lifetime) ? 0 : 1;
    } catch (const X11Error&) {
        return 1;
    }
}

}  // namespace aidra::X11ClipboardKeeper
