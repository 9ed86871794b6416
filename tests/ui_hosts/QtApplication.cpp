/*
 * Installs the one Qt application that every hosts test in this program shares.
 */
#include "support/QtTestApplication.hpp"

[[maybe_unused]] auto* const qt = aidra::testing::QtTestApplication::install("test_ui_hosts");
