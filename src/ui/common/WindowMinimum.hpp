#pragma once
// Keeps a window from being made smaller than what it shows needs. A window's own minimum
// size, once set, is never raised by its layout, and a layout's minimum never counts the
// extra lines that wrapped texts take at a narrower width: a window at its smallest could
// then cut its texts or lay its parts over one another. This keeps the window's minimum at
// its layout's, with the height its wrapped texts take at the window's width, and never
// below a floor of its own.
//
//   new aidra::ui::WindowMinimum(*this, QSize(860, 540));  // owned by the window
#include <QObject>
#include <QSize>
#include <QWidget>

namespace aidra::ui {

class WindowMinimum : public QObject {
    Q_OBJECT
public:
    WindowMinimum(QWidget& window, QSize floor);

    // The floor changes with what the window shows (a sheet that widens for its content).
    void setFloor(QSize floor);
    QSize floor() const { return floor_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply();

    QWidget& window_;
    QSize floor_;
};

}  // namespace aidra::ui
