#pragma once
// What a session window shows when its session is not (or no longer) registered: after
// sign-out, or for a window without a session. It offers no action.
#include <QLabel>
#include <QWidget>

namespace aidra::ui {

class MissingSessionView : public QWidget {
    Q_OBJECT
public:
    explicit MissingSessionView(QWidget* parent = nullptr);
    QLabel* titleLabel() const { return title_; }

private:
    QLabel* title_;
};

}  // namespace aidra::ui
