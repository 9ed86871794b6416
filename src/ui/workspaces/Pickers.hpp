#pragma once
// A QComboBox as a picker bound to a text value: its choices are replaced only when they
// changed, and it shows the bound value (no choice when none has it) without reporting
// that as the user's choice.
//
//   showChoices(combo, chooser.choices(), chooser.selected());
//   connect(combo, &QComboBox::activated, [=](int i) { chooser.setSelected(chosenValue(combo, i)); });
#include <QComboBox>
#include <QLineEdit>

#include <string>
#include <vector>

#include "console/hosts/PickerEntry.hpp"

namespace aidra::ui {

void showChoices(QComboBox* picker, const std::vector<PickerEntry>& choices, const std::string& value);
// The value of the choice at `index`.
std::string chosenValue(const QComboBox* picker, int index);
// Shows `text` in a bound field unless it already does (which keeps the cursor where it is).
void showText(QLineEdit* field, const std::string& text);

}  // namespace aidra::ui
