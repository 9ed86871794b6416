#pragma once
// Texts that come from outside (the service, the relay, the host: names, provider, chat,
// journal, messages) shown safely: never read as markup or links, and never as a
// keyboard accelerator. Every screen goes through these.
//
//   aidra::ui::setPlainText(nameLabel, aidra::ui::qs(host.name));
//   action->setText(aidra::ui::mnemonicSafe(aidra::ui::qs(account.name)));
//   cell->setToolTip(aidra::ui::plainToolTip(aidra::ui::qs(host.name)));
#include <QLabel>
#include <QString>

#include <string>
#include <string_view>

namespace aidra::ui {

// UTF-8 to QString.
QString qs(std::string_view text);
inline QString qs(const std::string& text) { return qs(std::string_view(text)); }
inline QString qs(const char* text) { return qs(std::string_view(text)); }

// A label that shows its text literally: "<b>" stays "<b>", no link opens.
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);
void setPlainText(QLabel* label, const QString& text);

// "&" doubled, so a button or menu text shows it instead of taking the next character as
// its accelerator.
QString mnemonicSafe(const QString& text);

// A tooltip that shows the text literally (tooltips guess at markup otherwise).
QString plainToolTip(const QString& text);

}  // namespace aidra::ui
