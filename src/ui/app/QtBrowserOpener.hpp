#pragma once
// Opens web pages in the desktop's default browser (through the desktop's URL handler).
#include "console/model/BrowserOpener.hpp"

namespace aidra::ui {

class QtBrowserOpener final : public BrowserOpener {
public:
    // False for an address that does not parse strictly or that the desktop did not take.
    bool open(const std::string& address) override;
};

}  // namespace aidra::ui
