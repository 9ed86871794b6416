#pragma once
// Two groups of controls side by side when they fit the width, else the second under
// the first: the filter bar's search and pickers, the detail bar's host and buttons.
// Its minimum width is that of the two-line arrangement, so that a narrow window can
// always take it.
#include <QBoxLayout>
#include <QWidget>

namespace aidra::ui {

class TwoPartRow : public QWidget {
    Q_OBJECT
public:
    // `first` takes the free width on one line; on two lines `second` keeps to the leading
    // edge, or to the trailing edge when `secondTrails`.
    TwoPartRow(QWidget* first, QWidget* second, bool secondTrails, int spacing, int lineSpacing, QMargins margins,
               QWidget* parent = nullptr);

    bool isTwoLines() const { return twoLines_; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(bool twoLines);
    int oneLineWidth() const;

    QWidget* first_;
    QWidget* second_;
    bool secondTrails_;
    int spacing_, lineSpacing_;
    bool twoLines_ = false;
    QVBoxLayout* column_;
};

}  // namespace aidra::ui
