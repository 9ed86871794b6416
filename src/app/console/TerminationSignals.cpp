/*
 * Routes SIGINT and SIGTERM to a quit callback on the Qt thread: block masks them for the caller
 * and threads it later creates, and the constructor reads them through a non-blocking signalfd
 * watched by a QSocketNotifier.
 */
#include "TerminationSignals.hpp"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace aidra::app {

namespace {
sigset_t terminationSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}
}  // namespace

void TerminationSignals::block() {
    const sigset_t set = terminationSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

TerminationSignals::TerminationSignals(std::function<void()> quit, QObject* parent)
    : QObject(parent), quit_(std::move(quit)) {
    const sigset_t set = terminationSet();
    fd_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (fd_ < 0) return;
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        signalfd_siginfo info;
        // Drains every pending signal until read fails on the empty descriptor, so several signals
        // at once bring one quit.
        while (::read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        }
        if (quit_) quit_();
    });
}

TerminationSignals::~TerminationSignals() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace aidra::app
