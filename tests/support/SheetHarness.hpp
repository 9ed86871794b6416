#pragma once
// Test support for the sheets: the model and its executor in virtual time, a settle that
// runs both the executor's work and Qt's queued calls (renders, deferred deletions) until
// neither has any left, finders for a sheet's widgets, keys as the platform delivers them
// and screenshots of a whole sheet.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "core/dispatch/ManualExecutor.hpp"
#include "support/DeferredWorkspaceService.hpp"
#include "support/QtTestApplication.hpp"
#include "support/ScriptedWorkspaceModel.hpp"

namespace aidra::testing {

class SheetHarness : public ::testing::Test {
protected:
    // Runs the executor's work and Qt's posted events until neither has anything left.
    void settle() {
        for (int round = 0; round < 50; ++round) {
            const std::size_t ran = executor->runUntilIdle();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
            if (ran == 0 && executor->runUntilIdle() == 0) return;
        }
        ADD_FAILURE() << "the sheet never settled";
    }

    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    std::shared_ptr<DeferredWorkspaceService> service = std::make_shared<DeferredWorkspaceService>();
    std::shared_ptr<ScriptedWorkspaceModel> model = std::make_shared<ScriptedWorkspaceModel>(service, executor);
};

// The visible widget of that type and object name under `root`; none when there is none.
template <class T = QWidget>
T* shown(const QWidget* root, const QString& name) {
    for (T* widget : root->findChildren<T*>(name))
        if (widget->isVisible()) return widget;
    return nullptr;
}

// The visible texts of the buttons under `root`, in the order of the widget tree.
inline std::vector<std::string> buttonTexts(const QWidget* root) {
    std::vector<std::string> out;
    for (const QAbstractButton* button : root->findChildren<QAbstractButton*>())
        if (button->isVisible()) out.push_back(button->text().toStdString());
    return out;
}

// A key as the platform delivers it: to the widget that has the focus in `window` (or the
// window itself), which passes on what it does not take.
inline void pressKey(QWidget* window, Qt::Key key) {
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    QTest::keyClick(target, key);
}

// Saves the whole sheet as drawn, checked: <artefacts>/<name>.png.
inline QImage saveSheet(QWidget& sheet, const QString& name) { return saveCheckedPicture(sheet, name); }

}  // namespace aidra::testing
