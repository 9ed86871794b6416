#pragma once
#include <functional>
#include <utility>

#include "core/host/Permissions.hpp"

namespace aidra {

// Permissions that the platform can test but never ask for, with no settings pane: the
// X11 case. The platform layer supplies the two tests (the display can be read; XTEST
// is present). A request only tests again; openPane opens nothing.
class ProbedPermissions : public Permissions {
public:
    struct Probes {
        std::function<bool()> screenReadable;
        std::function<bool()> inputInjectable;
    };

    explicit ProbedPermissions(Probes probes) : probes_(std::move(probes)) {}

    bool isGranted(Requirement requirement) override {
        const auto& probe =
            requirement == Requirement::screenRecording ? probes_.screenReadable : probes_.inputInjectable;
        return probe && probe();
    }
    bool requestScreenRecording() override { return isGranted(Requirement::screenRecording); }
    bool requestAccessibility(bool) override { return isGranted(Requirement::accessibility); }
    bool openPane(Requirement) override { return false; }

private:
    Probes probes_;
};

}  // namespace aidra
