/*
 * Coalesces render requests: schedule() queues one flush while none is pending, and a flush run
 * early makes the queued one do nothing.
 */
#include "ui/render/RenderScheduler.hpp"

#include <QMetaObject>

namespace aidra::ui {

RenderScheduler::RenderScheduler(QObject* parent, std::function<void()> render)
    : QObject(parent), render_(std::move(render)) {}

void RenderScheduler::schedule() {
    if (pending_) return;
    pending_ = true;
    QMetaObject::invokeMethod(this, &RenderScheduler::flush, Qt::QueuedConnection);
}

void RenderScheduler::flush() {
    if (!pending_) return;
    pending_ = false;
    render_();
}

}  // namespace aidra::ui
