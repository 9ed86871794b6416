#pragma once
// The wrapped plain-text lines of the session window's panels, banners and sheets.
#include <QLabel>

#include <string>

#include "ui/common/StatusStyle.hpp"

namespace aidra::ui {

// A label that shows the text literally, wrapped over as many lines as it needs, in that
// style and colour.
QLabel* wrappedText(const std::string& text, QWidget* parent, TextStyle style = TextStyle::body,
                    StatusColour colour = StatusColour::primary, QFont::Weight weight = QFont::Normal);

}  // namespace aidra::ui
