#pragma once
// A coloured message box of one severity: its symbol, a text and an optional second line,
// both wrapped over as many lines as they need and shown as plain text.
//
//   layout->addWidget(new aidra::ui::Banner(ViewerEnding::Severity::warning, text, detail));
#include <QFrame>
#include <QLabel>

#include <optional>

#include "console/viewer/ViewerEnding.hpp"

namespace aidra::ui {

class Banner : public QFrame {
    Q_OBJECT
public:
    Banner(ViewerEnding::Severity severity, const QString& text, const std::optional<QString>& detail = std::nullopt,
           QWidget* parent = nullptr);

    ViewerEnding::Severity severity() const { return severity_; }
    QLabel* symbolLabel() const { return symbol_; }
    QLabel* textLabel() const { return text_; }
    // None without a detail.
    QLabel* detailLabel() const { return detail_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void render();

    ViewerEnding::Severity severity_;
    QLabel* symbol_;
    QLabel* text_;
    QLabel* detail_ = nullptr;
};

}  // namespace aidra::ui
