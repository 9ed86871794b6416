/*
 * Builds a small dialog where the technician types the session code that the client reads out,
 * then passes the accepted digits to the onConnect callback. SessionCode::accepted decides both
 * whether "Rejoindre la séance" is enabled after each edit and which digits are handed on when it
 * is pressed.
 */
#include "ui/hosts/CodeSheet.hpp"

#include <QHBoxLayout>

#include "console/hosts/SessionCode.hpp"
#include "core/l10n/AidraLocalization.hpp"
#include "ui/common/OutsideText.hpp"
#include "ui/common/StatusStyle.hpp"

namespace aidra::ui {

// onConnect may be empty; submitting then only closes the sheet.
CodeSheet::CodeSheet(std::function<void(const std::string&)> onConnect, QWidget* parent)
    : SheetDialog(440, 16, parent), onConnect_(std::move(onConnect)) {
    setObjectName(QStringLiteral("codeSheet"));
    setWindowTitle(qs(aidra::tr("Séance par code")));
    auto* title = plainLabel(qs(aidra::tr("Séance par code")), this);
    title->setFont(textFont(TextStyle::title3, QFont::DemiBold));
    stack()->addWidget(title);
    auto* explanation =
        plainLabel(qs(aidra::tr("Pour un poste qui n’est pas rattaché à votre entreprise. Le client lance Ostrel Aidra, choisit « "
                         "Demander un code de séance », et vous lit les six chiffres affichés.")),
                   this);
    explanation->setWordWrap(true);
    stack()->addWidget(explanation);

    code_ = new QLineEdit(this);
    code_->setObjectName(QStringLiteral("code"));
    code_->setPlaceholderText(qs(aidra::tr("Code à six chiffres")));
    code_->setAccessibleName(code_->placeholderText());
    QFont digits = textFont(TextStyle::body, QFont::DemiBold);
    digits.setStyleHint(QFont::Monospace);
    // The monospace style hint lets font matching choose another fixed-width font if this family
    // is missing.
    digits.setFamily(QStringLiteral("DejaVu Sans Mono"));
    // Scales the size by 26/13, doubling it: a 13-point body font becomes 26 points.
    digits.setPointSizeF(digits.pointSizeF() * 26.0 / 13.0);
    code_->setFont(digits);
    stack()->addWidget(code_);

    auto* words = plainLabel(qs(aidra::tr("Vous lui lirez ensuite QUATRE MOTS : il les compare avec ceux de sa fenêtre avant de "
                                   "partager quoi que ce soit.")),
                             this);
    words->setWordWrap(true);
    words->setFont(textFont(TextStyle::callout));
    setTextColour(words, statusColour(StatusColour::secondary, palette()));
    stack()->addWidget(words);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = button(qs(aidra::tr("Annuler")));
    join_ = button(qs(aidra::tr("Rejoindre la séance")));
    join_->setObjectName(QStringLiteral("join"));
    // The one button Return presses, and only while it is enabled.
    join_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(join_);
    stack()->addLayout(buttons);

    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(join_, &QPushButton::clicked, this, &CodeSheet::submit);
    // Every edit re-checks the whole text, so the button is enabled exactly while the text is
    // accepted.
    connect(code_, &QLineEdit::textChanged, this,
            [this] { join_->setEnabled(SessionCode::accepted(code_->text().toStdString()).has_value()); });
    // The field starts empty, and the button stays disabled until an edit is accepted.
    join_->setEnabled(false);
    code_->setFocus();
}

void CodeSheet::submit() {
    // A submit that arrives after the sheet has closed is ignored.
    if (isClosed()) return;
    // The text is checked again here instead of relying on the button's state, and onConnect
    // receives what accepted returns, not the raw text.
    const auto digits = SessionCode::accepted(code_->text().toStdString());
    if (!digits) return;
    accept();  // closed first; the host list then joins
    if (onConnect_) onConnect_(*digits);
}

}  // namespace aidra::ui
