/*
 * Builds the session window's wrapped plain-text labels: a plain label set to wrap, given the
 * style's font at the weight, and recoloured only when the colour isn't primary.
 */
#include "ui/session/SessionTexts.hpp"

#include "ui/common/OutsideText.hpp"

namespace aidra::ui {

QLabel* wrappedText(const std::string& text, QWidget* parent, TextStyle style, StatusColour colour,
                    QFont::Weight weight) {
    QLabel* label = plainLabel(qs(text), parent);
    label->setWordWrap(true);
    label->setFont(textFont(style, weight));
    if (colour != StatusColour::primary) setTextColour(label, colour);
    return label;
}

}  // namespace aidra::ui
