/*
 * Builds a framed block: a heading, then either a row of word chips or a pending label, and in the
 * normal variant an explanation line. compact shrinks the margins, spacing, fonts and chip
 * padding. sizeHint widens the block until the explanation fits on one line. paintEvent strokes an
 * accent outline before the frame paints.
 */
#include "ui/common/FingerprintBlock.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/l10n/AidraLocalization.hpp"
#include "ui/common/OutsideText.hpp"
#include "ui/common/StatusStyle.hpp"
#include "ui/common/SymbolLabel.hpp"

namespace aidra::ui {

namespace {

// One word on its tinted rounded background.
class WordChip : public QLabel {
public:
    WordChip(const QString& word, bool compact, QWidget* parent) : QLabel(parent) {
        setPlainText(this, word);
        QFont font = textFont(TextStyle::body, QFont::DemiBold);
        // The body font is scaled by 26/13 normally or 15/13 when compact: a 13-point body gives
        // chips of 26 or 15 points.
        font.setPointSizeF(font.pointSizeF() * (compact ? 15.0 : 26.0) / 13.0);
        setFont(font);
        setContentsMargins(compact ? 8 : 14, compact ? 3 : 8, compact ? 8 : 14, compact ? 3 : 8);
        // Selectable, so a word can be copied; setPlainText keeps it from being read as markup.
        setTextInteractionFlags(Qt::TextSelectableByMouse);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        // The tint is filled before QLabel::paintEvent, so the word is drawn over it.
        fillRounded(*this, 8, withOpacity(statusColour(StatusColour::accent, palette()), 0.14));
        QLabel::paintEvent(event);
    }
};

// Gives a label's text the secondary colour, taken from that label's own palette.
void secondary(QLabel* label) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, statusColour(StatusColour::secondary, label->palette()));
    label->setPalette(p);
}

}  // namespace

FingerprintBlock::FingerprintBlock(const std::vector<std::string>& words, bool compact, QWidget* parent)
    : QFrame(parent), compact_(compact) {
    setObjectName(QStringLiteral("fingerprintBlock"));
    const int margin = compact ? 10 : 16;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(compact ? 6 : 10);

    const QFont headingFont = compact ? textFont(TextStyle::caption, QFont::DemiBold) : textFont(TextStyle::headline);
    column->addWidget(new SymbolLabel(Symbol::lockShieldFill, qs(aidra::tr("Les quatre mots de cette séance")),
                                      StatusColour::secondary, headingFont, this));
    // Chips appear only for exactly four words. Any other count, including none, shows the pending
    // label and leaves words_ empty.
    if (words.size() == 4) {
        auto* row = new QHBoxLayout;
        row->setSpacing(compact ? 8 : 14);
        for (std::size_t i = 0; i < words.size(); ++i) {
            auto* chip = new WordChip(qs(words[i]), compact, this);
            // Words are numbered from 1 for screen readers: the third chip reads "Mot 3 : "
            // followed by its word.
            chip->setAccessibleName(qs(aidra::tr("Mot {0} : {1}", {std::to_string(i + 1), words[i]})));
            words_.push_back(chip);
            row->addWidget(chip, 0, Qt::AlignVCenter);
        }
        row->addStretch(1);
        column->addLayout(row);
    } else {
        pending_ = plainLabel(qs(aidra::tr("Calcul en cours…")), this);
        secondary(pending_);
        column->addWidget(pending_);
    }
    if (!compact) {
        explanation_ = plainLabel(qs(aidra::tr("Calculés sur ce Mac, à partir du secret de la séance. Le service ne les connaît "
                                        "pas et ne peut pas les choisir.")),
                                  this);
        explanation_->setFont(textFont(TextStyle::caption));
        explanation_->setWordWrap(true);
        secondary(explanation_);
        column->addWidget(explanation_);
    }
    column->addStretch(1);
}

QSize FingerprintBlock::sizeHint() const {
    QSize hint = QFrame::sizeHint();
    // The compact variant has no explanation, so Qt's own hint stands.
    if (!explanation_) return hint;
    // A parent that aligns the block measures its height at the parent's width and then
    // narrows it to this hint. Were the explanation to wrap onto more lines here than there,
    // the block would get less height than it needs and the words would be cut; on one line
    // here, it takes no more lines at any width from here up.
    const QMargins around = contentsMargins() + layout()->contentsMargins() + explanation_->contentsMargins();
    // The one-line width is the text's advance rounded up, plus 1, plus the label's margin on both
    // sides, plus the frame's, layout's and label's contents margins. An advance of 300.2 gives
    // 302 before the margins.
    const int oneLine =
        static_cast<int>(std::ceil(QFontMetricsF(explanation_->font()).horizontalAdvance(explanation_->text()))) + 1 +
        2 * explanation_->margin() + around.left() + around.right();
    hint.setWidth(std::max(hint.width(), oneLine));
    // The height is measured again at the widened width, so it matches the layout with the
    // explanation on one line.
    hint.setHeight(heightForWidth(hint.width()));
    return hint;
}

void FingerprintBlock::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 1.5-pixel pen in half-opacity accent; the rectangle below is inset by half that width,
    // 0.75, so no part of the stroke falls outside the widget and is clipped.
    QPen pen(withOpacity(statusColour(StatusColour::accent, palette()), 0.5), 1.5);
    painter.setPen(pen);
    // Stroked inside the edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 12, 12);
    // The painter is ended before QFrame paints, because a widget cannot have two active painters.
    painter.end();
    QFrame::paintEvent(event);
}

}  // namespace aidra::ui
