#pragma once
// A picture of a session's screen: the newest decoded image, fitted into the widget with
// its aspect ratio kept and black bars around it. Images arrive on the decoder's thread
// and only replace the one waiting; the widget converts the newest one when it paints,
// straight to the size it is drawn at, into an image it keeps from one paint to the next.
// However fast images come, it repaints at most once per turn of the event loop.
//
//   auto* view = new aidra::ui::FrameView(parent);
//   view->attach(controller->frameSink(), /*preview=*/false);
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <mutex>

#include "console/session/FrameSink.hpp"
#include "console/session/NewestFrameLayer.hpp"

namespace aidra::ui {

class FrameView : public QWidget {
    Q_OBJECT
public:
    explicit FrameView(QWidget* parent = nullptr);
    ~FrameView() override;

    // Shows the sink's images from now on (its latest one at once); a preview gets at most
    // one every 0.2 s. The sink is held weakly: once it is gone there is nothing to detach.
    void attach(const std::shared_ptr<FrameSink>& sink, bool preview);
    // Stops showing the sink's images and shows black.
    void detach();

    const std::shared_ptr<NewestFrameLayer>& layer() const { return layer_; }
    // Where the current image is drawn, in widget coordinates; empty without an image.
    QRect imageRect() const;
    // Images converted for painting so far.
    std::uint64_t conversions() const { return conversions_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Where the layer's wake-ups go: nowhere once the widget is gone.
    struct RepaintTarget {
        std::mutex lock;
        QWidget* widget = nullptr;
    };

    QRect fitted(int imageWidth, int imageHeight) const;

    std::shared_ptr<RepaintTarget> target_;
    std::shared_ptr<NewestFrameLayer> layer_;
    std::weak_ptr<FrameSink> sink_;
    QImage canvas_;
    std::uint64_t convertedSerial_ = 0;
    std::uint64_t conversions_ = 0;
    QSize imageSize_;
};

}  // namespace aidra::ui
