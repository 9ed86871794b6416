// The aidra-devservice program and scripts/run.sh, run as people run them.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <csignal>

#include "support/ChildProcess.hpp"
#include "support/RelayHarness.hpp"

using namespace aidra::testing;

namespace {

// The path of the built service program, set at build time as AIDRA_DEVSERVICE_PROGRAM; each
// program test below runs it as a child process.
const std::string kProgram = AIDRA_DEVSERVICE_PROGRAM;

// A TCP socket on 127.0.0.1; listening, it keeps its port taken.
class LoopbackSocket {
public:
    // Binds to port 0 on the loopback address, so the kernel picks a free port, and getsockname
    // then reads which port it chose; throws if socket, bind or, when listening, listen fails.
    explicit LoopbackSocket(bool listening) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Short-circuit order matters: listen is tried only when the socket is meant to listen,
        // after bind has already succeeded.
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || (listening && ::listen(fd_, 1) != 0))
            throw std::runtime_error("loopback socket");
        socklen_t n = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        // sin_port is in network byte order, hence ntohs; it stays 0 if getsockname leaves the
        // address untouched.
        port_ = ntohs(a.sin_port);
    }
    // Closing the socket releases its port, which the run-script test relies on to obtain a port
    // that is free again.
    ~LoopbackSocket() { ::close(fd_); }
    std::uint16_t port() const { return port_; }
    std::string portText() const { return std::to_string(port_); }

private:
    int fd_;
    std::uint16_t port_ = 0;
};

bool accepting(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// Each case runs the program with one command line, then checks the exit status, that the output
// holds the expected text, and that no "listening" line appeared, so the program stopped before
// serving.
TEST(DevServiceProgram, RefusesACommandLineItCannotServeAndSaysWhy) {
    // Holds a port with a listening socket for the last case, which expects the program to report
    // "Address already in use" and exit with 1.
    const LoopbackSocket taken(true);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    // Command lines rejected while reading the options exit with 2; those that parse but fail once
    // the key, certificate or socket is used exit with 1.
    const std::vector<Case> cases{
        {{"--port", "abc"}, 2, R"(--port needs a number from 0 to 65535 (0: any free port), not "abc")"},
        {{"--port", "70000"}, 2, R"(not "70000")"},
        {{"--port"}, 2, "--port needs a value"},
        {{"--address", "localhost"}, 2, R"(--address needs an IPv4 or IPv6 address, not "localhost")"},
        {{"--verbose"}, 2, R"(unknown option "--verbose")"},
        {{"--tls-cert", tlsFile("server.pem")}, 2, "--tls-cert needs --tls-key"},
        {{"--tls-key", tlsFile("server.key")}, 2, "--tls-key needs --tls-cert"},
        {{"--tls-cert", tlsFile("server.pem"), "--tls-key", "/nonexistent/server.key"}, 2,
         R"(cannot read the private key "/nonexistent/server.key": No such file or directory)"},
        {{"--port", "0", "--tls-cert", tlsFile("server.pem"), "--tls-key", tlsFile("ca.pem")}, 1,
         "holds no PEM private key"},
        {{"--port", "0", "--tls-cert", tlsFile("server.pem"), "--tls-key", tlsFile("wrong-name.key")}, 1,
         "is not the key of the certificate in"},
        {{"--port", taken.portText()}, 1, "cannot listen on 127.0.0.1:" + taken.portText() + ": Address already in use"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{kProgram};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ChildProcess p(argv);
        // The expected text is streamed into the failure message so that a failing case can be
        // told apart from the others.
        EXPECT_EQ(p.wait(), c.status) << c.says << "\n" << p.output();
        EXPECT_NE(p.output().find(c.says), std::string::npos) << p.output();
        EXPECT_EQ(p.output().find("listening"), std::string::npos) << p.output();
    }
}

TEST(DevServiceProgram, HelpPrintsTheUsageAndExitsZero) {
    ChildProcess p({kProgram, "--help"});
    EXPECT_EQ(p.wait(), 0);
    // rfind at position 0 checks that the usage line is the very start of the output, not just
    // somewhere in it.
    EXPECT_EQ(p.output().rfind("usage: aidra-devservice [--port N]", 0), 0u) << p.output();
}

TEST(DevServiceProgram, WarnsWhenReachableBeyondLoopbackAndStopsOnSIGTERM) {
    ChildProcess p({kProgram, "--address", "0.0.0.0", "--port", "0"});
    // waitForOutput blocks until the listening line appears, so the later checks on the output see
    // the complete startup text.
    ASSERT_TRUE(p.waitForOutput("aidra-devservice listening on http://0.0.0.0:")) << p.output();
    EXPECT_NE(p.output().find("warning: 0.0.0.0 reaches beyond this machine"), std::string::npos) << p.output();
    EXPECT_NE(p.output().find("motdepasse"), std::string::npos);
    p.signal(SIGTERM);
    EXPECT_EQ(p.wait(), 0);

    ChildProcess quiet({kProgram, "--port", "0"});
    ASSERT_TRUE(quiet.waitForOutput("aidra-devservice listening on http://127.0.0.1:")) << quiet.output();
    EXPECT_EQ(quiet.output().find("warning"), std::string::npos) << quiet.output();
}

// run.sh starts the development service and reports what it started only once the service
// itself says that it listens; a service that cannot start makes run.sh fail.
TEST(RunScript, StartsTheDevServiceAndStopsItWhenStopped) {
    // The script is run by bash from the source tree, with the build directory passed in the
    // environment so that it finds the built program.
    const std::vector<std::string> run{"/bin/bash", std::string(AIDRA_SOURCE_DIR) + "/scripts/run.sh", "--no-build", "--service-only"};
    const std::string buildDir = std::string("AIDRA_BUILD_DIR=") + AIDRA_BUILD_DIR;

    // First run: the port is already taken, so the service cannot listen; the script must exit
    // with 1, pass on the service's own error, and never print "listening".
    const LoopbackSocket taken(true);
    ChildProcess refused(run, {buildDir, "AIDRA_DEVSERVICE_PORT=" + taken.portText()});
    EXPECT_EQ(refused.wait(), 1) << refused.output();
    EXPECT_NE(refused.output().find("Address already in use"), std::string::npos) << refused.output();
    EXPECT_NE(refused.output().find("the development service did not start"), std::string::npos);
    EXPECT_EQ(refused.output().find("listening"), std::string::npos) << refused.output();

    // The temporary socket is destroyed at the end of this statement, so the port it was given is
    // free again when the script starts.
    const auto port = LoopbackSocket(false).port();  // free once the socket is closed
    ChildProcess started(run, {buildDir, "AIDRA_DEVSERVICE_PORT=" + std::to_string(port)});
    ASSERT_TRUE(started.waitForOutput("the development service runs until Ctrl-C")) << started.output();
    EXPECT_NE(started.output().find("aidra-devservice listening on http://127.0.0.1:" + std::to_string(port)), std::string::npos);
    EXPECT_TRUE(accepting(port));
    started.signal(SIGINT);
    // 130 is 128 plus 2, the number of SIGINT: the status of a shell script ended by Ctrl-C.
    EXPECT_EQ(started.wait(), 130);
    EXPECT_FALSE(accepting(port));  // the script stopped the service before it ended
}

}  // namespace
