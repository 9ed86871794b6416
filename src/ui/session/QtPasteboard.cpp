/*
 * Reads and writes the plain text of the system clipboard through QClipboard.
 */
#include "ui/session/QtPasteboard.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace aidra::ui {

std::optional<std::string> QtPasteboard::readText() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    // No clipboard data, or data without a text format, gives nullopt rather than an empty string.
    if (!data || !data->hasText()) return std::nullopt;
    return data->text().toStdString();
}

void QtPasteboard::setText(const std::string& text) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(text), QClipboard::Clipboard);
}

}  // namespace aidra::ui
