#pragma once
// Test support: the platform's permission queries, scripted, with a log of every call.
#include <string>
#include <vector>

#include "core/host/Permissions.hpp"

namespace aidra::testing {

class FakePermissions final : public Permissions {
public:
    bool screenRecording = false;
    bool accessibility = false;
    // What a request turns the permission into (the person's answer to the prompt).
    bool screenRecordingAfterRequest = false;
    bool accessibilityAfterRequest = false;
    bool paneOpens = true;
    std::vector<std::string> calls;

    bool isGranted(Requirement r) override {
        calls.push_back("isGranted " + std::string(rawValue(r)));
        return r == Requirement::screenRecording ? screenRecording : accessibility;
    }
    bool requestScreenRecording() override {
        calls.push_back("requestScreenRecording");
        screenRecording = screenRecording || screenRecordingAfterRequest;
        return screenRecording;
    }
    bool requestAccessibility(bool prompt) override {
        calls.push_back(prompt ? "requestAccessibility prompt" : "requestAccessibility");
        if (prompt) accessibility = accessibility || accessibilityAfterRequest;
        return accessibility;
    }
    bool openPane(Requirement r) override {
        calls.push_back("openPane " + std::string(rawValue(r)));
        return paneOpens;
    }
};

}  // namespace aidra::testing
