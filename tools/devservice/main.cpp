#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "devservice/DevService.hpp"

// aidra-devservice [--port N] [--address A] [--tls-cert PEM --tls-key PEM]
int main(int argc, char** argv) {
    aidra::devservice::DevServiceOptions o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--port") o.port = static_cast<std::uint16_t>(std::stoi(next()));
        else if (a == "--address") o.address = next();
        else if (a == "--tls-cert") o.tlsCertificateChainFile = next();
        else if (a == "--tls-key") o.tlsPrivateKeyFile = next();
        else {
            std::fprintf(stderr, "usage: %s [--port N] [--address A] [--tls-cert PEM --tls-key PEM]\n", argv[0]);
            return 2;
        }
    }
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);  // the serving threads inherit the mask
    aidra::devservice::DevService service(o);
    try {
        service.start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "aidra-devservice: cannot listen on %s:%u: %s\n", o.address.c_str(), o.port, e.what());
        return 1;
    }
    std::printf("aidra-devservice listening on %s\n", service.baseURL().c_str());
    std::fflush(stdout);
    int sig = 0;
    sigwait(&stopSignals, &sig);
    service.stop();
    return 0;
}
