#pragma once
// Test support: a browser that records the addresses it is asked to open.
#include <string>
#include <vector>

#include "console/model/BrowserOpener.hpp"

namespace aidra::testing {

class FakeBrowserOpener final : public BrowserOpener {
public:
    bool open(const std::string& address) override {
        opened.push_back(address);
        return opens;
    }
    std::vector<std::string> opened;
    bool opens = true;  // what open() answers
};

}  // namespace aidra::testing
