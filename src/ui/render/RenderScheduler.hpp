#pragma once
// Turns the model's change announcements into one render per event-loop turn, from the
// whole state: a flow that sets several fields in a row (the pairing code, then the
// sign-in state) is never shown half applied, and a burst of changes costs one render.
//
//   scheduler_ = new RenderScheduler(this, [this] { render(); });
//   model.observe([s = QPointer(scheduler_)] { if (s) s->schedule(); });
#include <QObject>

#include <functional>

namespace aidra::ui {

class RenderScheduler : public QObject {
    Q_OBJECT
public:
    RenderScheduler(QObject* parent, std::function<void()> render);
    // A render on the next turn of the event loop, once however often it is asked.
    void schedule();
    // Renders now when one is due (tests, and before a screenshot).
    void flush();
    bool pending() const { return pending_; }

private:
    std::function<void()> render_;
    bool pending_ = false;
};

}  // namespace aidra::ui
