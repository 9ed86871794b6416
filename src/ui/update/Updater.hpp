#pragma once
// The software updater as the application sees it: something that is started once, can
// be asked to check at once (with its own dialogs), and asks its delegate, when an
// update is ready to install, whether to postpone the relaunch until a continuation is
// called.
#include <functional>
#include <memory>

#include "ui/update/UpdateSettings.hpp"

namespace aidra::ui {

class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
    // True: the updater waits until `install` is called (it may never be). False: it
    // installs and relaunches at once.
    virtual bool shouldPostponeRelaunch(std::function<void()> install) = 0;
};

class Updater {
public:
    virtual ~Updater() = default;
    // Starts the scheduled checks.
    virtual void start() = 0;
    // The technician's "check now", with its answer shown whatever it is.
    virtual void checkForUpdates() = 0;
};

// Makes the updater for valid settings and the given delegate, which outlives it.
using UpdaterFactory = std::function<std::unique_ptr<Updater>(const UpdateSettings& settings, UpdaterDelegate& delegate)>;

}  // namespace aidra::ui
