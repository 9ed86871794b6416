// The one application object of this test program.
#include "support/QtTestApplication.hpp"

[[maybe_unused]] static auto* const qt = aidra::testing::QtTestApplication::install("test_ui_app");
