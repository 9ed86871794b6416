#pragma once
// The technician's computer for this program: an X server of its own, and the one
// application object on it through xcb (real X input reaches the console's windows).
#include <gtest/gtest.h>

#include <QApplication>

#include <memory>
#include <string>

#include "support/XvfbServer.hpp"

namespace aidra::testing {

class TechnicianDesk : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;
    static const std::string& display() { return instance->server_->display(); }

    static inline TechnicianDesk* instance = nullptr;

private:
    std::unique_ptr<XvfbServer> server_;
    int argc_ = 1;
    char name_[12] = "test_system";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

}  // namespace aidra::testing
