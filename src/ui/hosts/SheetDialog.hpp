#pragma once
// The frame of the host list's sheets: a window-modal dialog with a 24-point inner margin
// and a fixed width, whose buttons never take Return on their own, and which knows when
// it was closed, so that a task finishing later leaves it alone.
//
//   auto* sheet = new ForceSheet(host, onConfirm, this);
//   QPointer<SheetDialog> guard(sheet);
//   later: if (guard && !guard->isClosed()) guard->showError(text);
#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>

namespace aidra::ui {

class SheetDialog : public QDialog {
    Q_OBJECT
public:
    SheetDialog(int width, int spacing, QWidget* parent);

    // True once the sheet was asked to close, by its buttons, Escape or the host list.
    bool isClosed() const { return closed_; }
    void done(int result) override;

protected:
    // A button that neither becomes the default nor takes Return when it has the focus.
    // `parent`: none for the sheet itself.
    QPushButton* button(const QString& text, QWidget* parent = nullptr);
    // A red text, for destructive actions.
    static void markDestructive(QPushButton* button);
    QVBoxLayout* stack() const { return stack_; }
    // Escape closes the sheet unless this is false.
    void setEscapeCloses(bool closes) { escapeCloses_ = closes; }

    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The fixed width, and the height its wrapped texts need at that width.
    void fitHeight();

    int width_;
    QVBoxLayout* stack_;
    bool closed_ = false;
    bool escapeCloses_ = true;
};

}  // namespace aidra::ui
