#pragma once
#include <string>

namespace aidra {

// Shows a web page in the user's default browser. Called on the model's thread.
class BrowserOpener {
public:
    virtual ~BrowserOpener() = default;
    // True when the page was handed to a browser.
    virtual bool open(const std::string& address) = 0;
};

}  // namespace aidra
