#pragma once
// An action run once on the next turn of the event loop, however many times it was asked
// for meanwhile: a view re-renders once from its model's whole state after a batch of
// changes. Nothing runs once the context object is gone.
//
//   OncePerTurn render{this, [this] { render(); }};
//   controller->observe([this] { render.request(); });
#include <QObject>
#include <QTimer>

#include <functional>

namespace aidra::ui {

class OncePerTurn {
public:
    OncePerTurn(QObject* context, std::function<void()> action) : context_(context), action_(std::move(action)) {}

    void request() {
        if (pending_) return;
        pending_ = true;
        QTimer::singleShot(0, context_, [this] {
            if (pending_) runNow();
        });
    }
    // What was asked for, now; the queued turn then finds nothing to do.
    void runNow() {
        pending_ = false;
        if (action_) action_();
    }
    bool pending() const { return pending_; }

private:
    QObject* context_;
    std::function<void()> action_;
    bool pending_ = false;
};

}  // namespace aidra::ui
