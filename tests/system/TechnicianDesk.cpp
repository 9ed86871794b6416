/*
 * Starts a 1920×1080 X server before any test, points DISPLAY and the xcb platform at it, and
 * makes the one QApplication there; TearDown removes the application before its server.
 */
#include "TechnicianDesk.hpp"

#include <QFont>

#include "ui/common/Symbols.hpp"

namespace aidra::testing {

void TechnicianDesk::SetUp() {
    server_ = std::make_unique<XvfbServer>(std::vector<std::string>{"-screen", "0", "1920x1080x24"});
    qputenv("DISPLAY", server_->display().c_str());
    qputenv("QT_QPA_PLATFORM", "xcb");
    app_ = std::make_unique<QApplication>(argc_, argv_);
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    ui::setBundledSymbolsOnly(true);
}

void TechnicianDesk::TearDown() {
    app_.reset();
    server_.reset();
}

// Registers the environment at static initialisation; Google Test owns it from then on.
[[maybe_unused]] static auto* const desk = [] {
    TechnicianDesk::instance = new TechnicianDesk;
    return ::testing::AddGlobalTestEnvironment(TechnicianDesk::instance);
}();

}  // namespace aidra::testing
