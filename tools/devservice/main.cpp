#include <csignal>
#include <cstdio>
#include <string>

#include "devservice/ApiService.hpp"
#include "devservice/CommandLine.hpp"
#include "devservice/DevService.hpp"

// aidra-devservice [--port N] [--address IP] [--tls-cert CHAIN.pem --tls-key KEY.pem] [--help]
int main(int argc, char** argv) {
    using namespace aidra::devservice;
    // Blocked from the start, then awaited: the serving threads inherit the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    CommandLine command;
    try {
        command = parseCommandLine(argc, argv);
    } catch (const CommandLineError& e) {
        std::fprintf(stderr, "aidra-devservice: %s (--help lists the options)\n", e.what());
        return 2;
    }
    if (command.help) {
        std::fputs(usage("aidra-devservice").c_str(), stdout);
        return 0;
    }
    const auto& o = command.options;
    if (beyondLoopback(o))
        std::fprintf(stderr,
                     "aidra-devservice: warning: %s reaches beyond this machine: anyone who can connect may sign in "
                     "with the seeded accounts (password \"%s\") and join sessions\n",
                     o.address.c_str(), ApiService::kPassword);
    DevService service(o);
    try {
        service.start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "aidra-devservice: %s\n", e.what());
        return 1;
    }
    // Only now is the port bound: scripts wait for this line.
    std::printf("aidra-devservice listening on %s\n", service.baseURL().c_str());
    std::fflush(stdout);
    int sig = 0;
    sigwait(&stopSignals, &sig);
    service.stop();
    return 0;
}
