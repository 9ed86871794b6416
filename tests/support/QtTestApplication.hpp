#pragma once
// Test support: one QApplication for a widget test program, made before the first test
// and destroyed before exit (a static one would outlive Qt's own teardown), on the
// offscreen platform unless the environment names another; the bundled symbols only, so
// screenshots are the same on every machine; and a widget's checked picture at a width.
//
//   [[maybe_unused]] auto* const qt = aidra::testing::QtTestApplication::install("test_ui_common");
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QtGlobal>
#include <QLayout>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <string>

#include "support/ScreenPicture.hpp"
#include "ui/common/Symbols.hpp"

namespace aidra::testing {

class QtTestApplication : public ::testing::Environment {
public:
    explicit QtTestApplication(std::string name, std::string platform = "offscreen")
        : name_(std::move(name)), platform_(std::move(platform)) {}

    static QtTestApplication* install(std::string name, std::string platform = "offscreen") {
        auto* environment = new QtTestApplication(std::move(name), std::move(platform));
        ::testing::AddGlobalTestEnvironment(environment);
        return environment;
    }

    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", platform_.c_str());
        argv_[0] = name_.data();
        // The offscreen platform says so at every top-level show.
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (message.contains(QLatin1String("does not support propagateSizeHints"))) return;
            qt_message_output(type, context, message);
        });
        app_ = std::make_unique<QApplication>(argc_, argv_);
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
        ui::setBundledSymbolsOnly(true);
    }
    void TearDown() override { app_.reset(); }

private:
    std::string name_, platform_;
    int argc_ = 1;
    char* argv_[2] = {nullptr, nullptr};
    std::unique_ptr<QApplication> app_;
};

// Lays the widget out at `width` (its height follows its wrapped texts) and saves what it
// draws as <artefacts>/<name>.png; the image, for checks.
inline QImage saveScreenshot(QWidget& widget, const QString& name, int width = 0) {
    widget.show();
    if (widget.layout()) widget.layout()->activate();
    if (width > 0) {
        widget.setFixedWidth(width);
        const int height = widget.hasHeightForWidth() ? widget.heightForWidth(width) : widget.sizeHint().height();
        widget.resize(width, std::max(height, widget.minimumSizeHint().height()));
    } else {
        widget.adjustSize();
    }
    return saveCheckedPicture(widget, name);
}

}  // namespace aidra::testing
