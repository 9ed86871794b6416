#pragma once
// A symbol and a text side by side, both in one status colour: "Clé épinglée" with its
// shield, a heading with its lock. The text is always plain.
#include <QLabel>
#include <QWidget>

#include "ui/common/StatusStyle.hpp"
#include "ui/common/Symbols.hpp"

namespace aidra::ui {

class SymbolLabel : public QWidget {
    Q_OBJECT
public:
    SymbolLabel(Symbol symbol, const QString& text, StatusColour colour, const QFont& font, QWidget* parent = nullptr);

    Symbol symbol() const { return symbol_; }
    StatusColour colour() const { return colour_; }
    QLabel* iconLabel() const { return icon_; }
    QLabel* textLabel() const { return text_; }
    QString text() const { return text_->text(); }

protected:
    void changeEvent(QEvent* event) override;

private:
    void render();

    Symbol symbol_;
    StatusColour colour_;
    QLabel* icon_;
    QLabel* text_;
};

}  // namespace aidra::ui
