#include "core/host/SignalPipe.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace aidra {

namespace {

// Read by the handler: only a lock-free atomic and write(2) are safe there. The pipe is
// never closed, so the handler can never write into a descriptor reused for a file.
std::atomic<int> pipeWriteEnd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void writeSignalNumber(int signal) {
    const int savedErrno = errno;
    const int fd = pipeWriteEnd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signal);
        // A full pipe drops the byte: a signal already waiting there has the same effect.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

std::system_error systemError(const char* what) { return {errno, std::system_category(), what}; }

void setDisposition(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = handler == SIG_DFL ? 0 : SA_RESTART;
    if (::sigaction(signal, &action, nullptr) != 0) throw systemError("sigaction");
}

}  // namespace

struct SignalPipe::State {
    struct Entry {
        int signal;
        Listener listener;
    };

    std::mutex lifecycle;  // watch and unwatch, one at a time; the reader never takes it
    std::mutex registry;   // entries; taken by the reader for each byte
    std::map<Token, Entry> entries;
    Token nextToken = 1;
    int readEnd = -1;
    std::thread reader;
    int stopReader = -1;  // eventfd of the running reader

    void openPipe() {
        if (readEnd >= 0) return;
        int fds[2];
        if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) throw systemError("pipe2");
        readEnd = fds[0];
        pipeWriteEnd.store(fds[1]);
    }

    void startReader() {
        if (reader.joinable()) return;
        stopReader = ::eventfd(0, EFD_CLOEXEC);
        if (stopReader < 0) throw systemError("eventfd");
        reader = std::thread([this, stop = stopReader] { read(stop); });
    }

    void stopReaderThread() {
        if (!reader.joinable()) return;
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(stopReader, &one, sizeof one);
        reader.join();
        ::close(stopReader);
        stopReader = -1;
    }

    void read(int stop) {
        pollfd fds[2] = {{readEnd, POLLIN, 0}, {stop, POLLIN, 0}};
        for (;;) {
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents) return;
            if (!(fds[0].revents & POLLIN)) continue;
            unsigned char bytes[64];
            const ssize_t n = ::read(readEnd, bytes, sizeof bytes);
            for (ssize_t i = 0; i < n; ++i) deliver(bytes[i]);
        }
    }

    void deliver(int signal) {
        std::vector<Listener> listeners;
        {
            std::lock_guard guard(registry);
            for (const auto& [token, entry] : entries)
                if (entry.signal == signal) listeners.push_back(entry.listener);
        }
        for (const auto& listener : listeners) listener(signal);
    }

    bool watched(int signal) const {
        for (const auto& [token, entry] : entries)
            if (entry.signal == signal) return true;
        return false;
    }
};

SignalPipe& SignalPipe::shared() {
    static SignalPipe pipe;
    return pipe;
}

SignalPipe::State& SignalPipe::state() {
    // Never destroyed: the handler and the reader may outlive static destruction.
    static State* s = new State;
    return *s;
}

SignalPipe::Token SignalPipe::watch(int signal, Listener listener) {
    State& s = state();
    std::lock_guard life(s.lifecycle);
    s.openPipe();
    s.startReader();
    Token token;
    bool first;
    {
        std::lock_guard guard(s.registry);
        first = !s.watched(signal);
        token = s.nextToken++;
        s.entries.emplace(token, State::Entry{signal, std::move(listener)});
    }
    // The listener is in place before the handler: no signal caught here goes unheard.
    if (first) {
        try {
            setDisposition(signal, writeSignalNumber);
        } catch (...) {
            {
                std::lock_guard guard(s.registry);
                s.entries.erase(token);
            }
            if (s.entries.empty()) s.stopReaderThread();
            throw;
        }
    }
    return token;
}

void SignalPipe::unwatch(Token token) {
    State& s = state();
    std::lock_guard life(s.lifecycle);
    bool stopReader;
    {
        std::lock_guard guard(s.registry);
        const auto it = s.entries.find(token);
        if (it == s.entries.end()) return;
        const int signal = it->second.signal;
        s.entries.erase(it);
        if (!s.watched(signal)) {
            try {
                setDisposition(signal, SIG_DFL);
            } catch (const std::system_error&) {
                // Only fails for a signal that was never caught.
            }
        }
        stopReader = s.entries.empty();
    }
    if (stopReader) s.stopReaderThread();
}

}  // namespace aidra
