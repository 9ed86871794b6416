#pragma once
// SIGINT and SIGTERM (Ctrl-C in the terminal that started the console, the desktop
// session ending) quit the console the way its Quit command does, so open sessions are
// closed first. Block() must run at the start of main, before any thread exists, so that
// every thread leaves these signals to the one reader here.
#include <QObject>

#include <functional>

class QSocketNotifier;

namespace aidra::app {

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    static void block();
    // Calls `quit` on the main thread for each signal that arrives.
    TerminationSignals(std::function<void()> quit, QObject* parent = nullptr);
    ~TerminationSignals() override;

private:
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    std::function<void()> quit_;
};

}  // namespace aidra::app
