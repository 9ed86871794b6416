/*
 * Shows the newest frame from a FrameSink, scaled to fit and centred between black bars. A
 * NewestFrameLayer receives frames, possibly on another thread, and its callback queues a repaint
 * through a shared RepaintTarget. The destructor clears that target's widget pointer under its
 * lock. paintEvent takes the layer's current picture and converts it into a cached canvas the size
 * of the drawn area. It reconverts only when the picture's serial or the drawn size changes.
 */
#include "ui/session/FrameView.hpp"

#include <QPainter>

#include <cmath>

#include "console/session/PointerMapping.hpp"

namespace aidra::ui {

FrameView::FrameView(QWidget* parent) : QWidget(parent), target_(std::make_shared<RepaintTarget>()) {
    target_->widget = this;
    // The callback holds the shared target rather than the view, so it stays callable after the
    // view is destroyed.
    layer_ = std::make_shared<NewestFrameLayer>([target = target_] {
        // From any thread: a queued update, dropped with the widget if it goes first.
        std::lock_guard lk(target->lock);
        // A queued call by name runs update() on the widget's thread, whatever thread delivered
        // the frame.
        if (target->widget) QMetaObject::invokeMethod(target->widget, "update", Qt::QueuedConnection);
    });
    setAttribute(Qt::WA_OpaquePaintEvent);
}

FrameView::~FrameView() {
    {
        std::lock_guard lk(target_->lock);
        // Clearing under the lock means a callback already running queues its update first, and
        // any later one sees null.
        target_->widget = nullptr;
    }
    if (auto sink = sink_.lock()) sink->detach(layer_.get());
}

void FrameView::attach(const std::shared_ptr<FrameSink>& sink, bool preview) {
    // Only one sink at a time: the previous sink is released before the new one is attached.
    detach();
    sink_ = sink;
    if (sink) sink->attach(layer_, preview);
}

void FrameView::detach() {
    if (auto sink = std::exchange(sink_, {}).lock()) sink->detach(layer_.get());
    // Dropping the layer's image makes the next paint black instead of showing the last frame.
    layer_->removeImage();
}

QRect FrameView::fitted(int imageWidth, int imageHeight) const {
    const ViewRect fit = PointerMapping::aspectFit(
        {0, 0, static_cast<double>(width()), static_cast<double>(height())},
        {static_cast<double>(imageWidth), static_cast<double>(imageHeight)});
    // Whole pixels: the edges rounded, so that the bars on both sides differ by one at most.
    const int left = static_cast<int>(std::lround(fit.x)), top = static_cast<int>(std::lround(fit.y));
    const int right = static_cast<int>(std::lround(fit.x + fit.width));
    const int bottom = static_cast<int>(std::lround(fit.y + fit.height));
    // QRect corners are inclusive, hence the minus one: fit x 10.4 and width 99.2 give left 10 and
    // right lround(109.6) = 110, so the rect spans 10..109, 100 pixels.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

QRect FrameView::imageRect() const {
    if (imageSize_.isEmpty()) return {};
    return fitted(imageSize_.width(), imageSize_.height());
}

void FrameView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const NewestFrameLayer::Picture picture = layer_->take();
    const QRect area = rect();
    if (picture.frame.empty()) {
        // An empty size makes imageRect return an empty rect while nothing is shown.
        imageSize_ = {};
        painter.fillRect(area, Qt::black);
        return;
    }
    imageSize_ = QSize(picture.frame.width(), picture.frame.height());
    const QRect image = fitted(imageSize_.width(), imageSize_.height());
    const qreal ratio = devicePixelRatioF();
    const QSize pixels(std::max(1, static_cast<int>(std::lround(image.width() * ratio))),
                       std::max(1, static_cast<int>(std::lround(image.height() * ratio))));
    if (canvas_.size() != pixels) {
        canvas_ = QImage(pixels, QImage::Format_RGB32);  // only when the drawn size changes
        canvas_.setDevicePixelRatio(ratio);
        // A new canvas holds no converted frame, and serial 0 marks that, forcing a conversion.
        convertedSerial_ = 0;
    }
    bool ready = convertedSerial_ == picture.serial;
    if (!ready && !image.isEmpty()) {
        // B, G, R, A bytes: the little-endian form of RGB32.
        ready = picture.frame.toBGRA(canvas_.bits(), static_cast<int>(canvas_.bytesPerLine()), pixels.width(),
                                     pixels.height());
        // A failed conversion leaves the serial at 0, so the next paint tries again.
        convertedSerial_ = ready ? picture.serial : 0;
        if (ready) ++conversions_;
    }
    if (!ready) {
        painter.fillRect(area, Qt::black);
        return;
    }
    // The bars around the image.
    painter.fillRect(QRect(area.left(), area.top(), area.width(), image.top() - area.top()), Qt::black);
    painter.fillRect(QRect(area.left(), image.bottom() + 1, area.width(), area.bottom() - image.bottom()), Qt::black);
    painter.fillRect(QRect(area.left(), image.top(), image.left() - area.left(), image.height()), Qt::black);
    painter.fillRect(QRect(image.right() + 1, image.top(), area.right() - image.right(), image.height()), Qt::black);
    painter.drawImage(image.topLeft(), canvas_);
}

}  // namespace aidra::ui
