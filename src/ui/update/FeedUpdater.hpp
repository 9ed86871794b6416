#pragma once
// The console's updater on Linux: reads the signed feed over HTTPS, offers a strictly
// newer version, downloads its program, verifies its Ed25519 signature (bound to the
// version) before anything is written, asks the delegate whether the relaunch must wait,
// then has the installer put the program in place and relaunch.
//
//   auto updater = std::make_unique<FeedUpdater>(feed, key, delegate, environment);
//   updater->start();            // first check a minute later, then daily
//   updater->checkForUpdates();  // the technician's check, answered in every case
//
// Everything runs on `main` but the network and the writing, which run on `io`. One
// check or download at a time; a check asked for meanwhile is ignored. Destroying the
// updater breaks off a transfer under way.
#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "core/dispatch/Executor.hpp"
#include "core/http/HTTPTransport.hpp"
#include "core/proto/Bytes.hpp"
#include "ui/update/Appcast.hpp"
#include "ui/update/UpdateInstaller.hpp"
#include "ui/update/UpdatePrompt.hpp"
#include "ui/update/Updater.hpp"
#include "ui/update/UpdateVersion.hpp"

namespace aidra::ui {

class FeedUpdater final : public Updater {
public:
    struct Environment {
        ExecutorRef main;
        ExecutorRef io;
        std::shared_ptr<http::HTTPTransport> transport;
        std::shared_ptr<UpdatePrompt> prompt;
        std::shared_ptr<UpdateInstaller> installer;
        std::string currentVersion;  // this build's version
        std::string userAgent;
    };

    enum class Phase { idle, checking, offering, downloading, ready, installing, relaunching };

    static constexpr std::chrono::seconds firstCheckDelay{60};
    static constexpr std::chrono::hours checkInterval{24};
    static constexpr std::chrono::seconds feedTimeout{30};
    static constexpr std::chrono::minutes downloadTimeout{10};

    // `feedAddress` and `publicKey` passed ConsoleUpdateConfiguration::isValid.
    FeedUpdater(std::string feedAddress, Bytes publicKey, UpdaterDelegate& delegate, Environment environment);
    ~FeedUpdater() override;

    void start() override;
    void checkForUpdates() override;

    Phase phase() const { return phase_; }

private:
    struct Life {};
    void check(bool userInitiated);
    void checked(bool userInitiated, std::optional<http::HTTPResponse> response);
    void download(AppcastItem item);
    void downloaded(const AppcastItem& item, std::optional<std::string> program, bool verified);
    void install();
    void scheduleCheck(Duration delay);
    void fail(const std::string& message);

    std::string feed_;
    Bytes publicKey_;
    UpdaterDelegate& delegate_;
    Environment env_;
    UpdateVersion current_;
    Phase phase_ = Phase::idle;
    bool started_ = false;
    std::shared_ptr<Timer> nextCheck_;
    std::optional<std::string> program_;  // verified, waiting to be installed
    std::stop_source stop_;               // ends a transfer under way when the updater goes
    std::shared_ptr<Life> life_ = std::make_shared<Life>();
};

}  // namespace aidra::ui
