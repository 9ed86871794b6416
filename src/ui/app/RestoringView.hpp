#pragma once
// The main window's first screen, while the stored session is looked at: an activity
// indicator and "Reprise de la session…" in the middle of the window.
#include <QWidget>

namespace aidra::ui {

class RestoringView : public QWidget {
    Q_OBJECT
public:
    explicit RestoringView(QWidget* parent = nullptr);
};

}  // namespace aidra::ui
