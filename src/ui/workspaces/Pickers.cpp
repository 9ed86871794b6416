/*
 * Binds widgets to model values without emitting signals. Pickers are rebuilt only when their
 * entries differ, and both helpers block the widget's signals while they write.
 */
#include "ui/workspaces/Pickers.hpp"

#include <QSignalBlocker>

#include "ui/common/OutsideText.hpp"

namespace aidra::ui {

void showChoices(QComboBox* picker, const std::vector<PickerEntry>& choices, const std::string& value) {
    const QSignalBlocker blocker(picker);
    bool same = picker->count() == static_cast<int>(choices.size());
    for (int i = 0; same && i < picker->count(); ++i)
        same = picker->itemData(i).toString() == qs(choices[i].value) && picker->itemText(i) == qs(choices[i].label);
    if (!same) {
        picker->clear();
        for (const auto& choice : choices) picker->addItem(qs(choice.label), qs(choice.value));
    }
    // findData gives -1 when no entry has the value, which clears the shown choice. For example, a
    // value "x" not among the choices shows none.
    picker->setCurrentIndex(picker->findData(qs(value)));
}

std::string chosenValue(const QComboBox* picker, int index) { return picker->itemData(index).toString().toStdString(); }

void showText(QLineEdit* field, const std::string& text) {
    const QString shown = qs(text);
    if (field->text() == shown) return;
    const QSignalBlocker blocker(field);
    field->setText(shown);
}

}  // namespace aidra::ui
