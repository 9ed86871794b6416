#pragma once
#include <cstdint>
#include <functional>

namespace aidra {

// The process's one self-pipe for Unix signals. The handler only writes the signal's
// number to a non-blocking pipe; a reader thread, running while anything is watched,
// hands each number to the listeners of that signal. A watched signal is caught, never
// ignored: an ignored signal is discarded by Linux before anything could see it.
class SignalPipe {
public:
    using Listener = std::function<void(int signal)>;  // called on the reader thread
    using Token = std::uint64_t;

    static SignalPipe& shared();

    // Catches the signal and adds a listener. Throws std::system_error for a signal that
    // cannot be caught.
    Token watch(int signal, Listener listener);
    // Removes the listener; when it was the signal's last, the signal gets its default
    // action back. An unknown token is ignored.
    void unwatch(Token token);

private:
    SignalPipe() = default;
    struct State;
    State& state();
};

}  // namespace aidra
