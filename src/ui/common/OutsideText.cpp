/*
 * Helpers that put outside text into Qt widgets without letting it act as markup, links or a
 * keyboard accelerator. Labels are made plain text with their link flags cleared, "&" is doubled
 * for menus and buttons, and tooltips are escaped and then wrapped as rich text.
 */
#include "ui/common/OutsideText.hpp"

namespace aidra::ui {

// The length is passed explicitly, so the view need not end in a NUL and embedded NULs are kept.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    setPlainText(label, text);
    return label;
}

void setPlainText(QLabel* label, const QString& text) {
    // Plain text stops the label's default AutoText from guessing that the text is rich text.
    label->setTextFormat(Qt::PlainText);
    label->setOpenExternalLinks(false);
    // Only the two link flags are cleared; any others, such as mouse selection, stay as they were.
    label->setTextInteractionFlags(label->textInteractionFlags() & ~Qt::LinksAccessibleByMouse &
                                   ~Qt::LinksAccessibleByKeyboard);
    label->setText(text);
}

QString mnemonicSafe(const QString& text) {
    QString out = text;
    // "A&B" becomes "A&&B", which a menu shows as "A&B".
    out.replace(QLatin1Char('&'), QLatin1String("&&"));
    return out;
}

QString plainToolTip(const QString& text) {
    // An empty text gives an empty tooltip, so none is shown.
    if (text.isEmpty()) return {};
    QString escaped = text.toHtmlEscaped();
    // Newlines become "<br>" because rich text would fold them into spaces; the "<qt>" wrapper
    // makes Qt read the result as rich text.
    escaped.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return QLatin1String("<qt>") + escaped + QLatin1String("</qt>");
}

}  // namespace aidra::ui
