/*
 * Turns argv into the service's options and reports any bad input as a CommandLineError whose text
 * names the option. Each value is checked as it is read: portOf checks ports and make_address
 * checks addresses. The TLS pair is checked once every option is read. usage gives the help text,
 * and beyondLoopback tells the caller whether the chosen address reaches past this machine.
 */
#include "devservice/CommandLine.hpp"

#include <boost/asio/ip/address.hpp>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace aidra::devservice {
namespace {

std::uint16_t portOf(const std::string& text) {
    // Five digits at most are tested before stoul, so a long digit run cannot make stoul throw
    // out_of_range. "70000" passes this test and fails the range check, and "8a" fails here.
    const bool digits = !text.empty() && text.size() <= 5 && text.find_first_not_of("0123456789") == std::string::npos;
    if (!digits || std::stoul(text) > 65535)
        throw CommandLineError("--port needs a number from 0 to 65535 (0: any free port), not \"" + text + "\"");
    return static_cast<std::uint16_t>(std::stoul(text));
}

void requireReadable(const std::string& option, const std::string& what, const std::string& path) {
    // Only whether the file opens is tested here; whether it holds a PEM certificate or key is
    // left to the TLS setup when the service starts.
    std::ifstream file(path);
    if (!file) throw CommandLineError(option + ": cannot read the " + what + " \"" + path + "\": " + std::strerror(errno));
}

}  // namespace

std::string usage(const std::string& program) {
    return "usage: " + program + " [--port N] [--address IP] [--tls-cert CHAIN.pem --tls-key KEY.pem]\n"
           "  --port N      port to listen on, 0 to 65535 (default 8787; 0: any free port)\n"
           "  --address IP  address to listen on (default 127.0.0.1); anything but loopback lets\n"
           "                other machines sign in with the seeded accounts' published password\n"
           "  --tls-cert F  serve https and wss with this PEM certificate chain ...\n"
           "  --tls-key F   ... and this PEM private key (both or neither)\n"
           "  --help        this text\n";
}

// Options are read left to right, so a repeated option keeps its last value. An unknown option or
// a missing value throws even when --help is also given.
CommandLine parseCommandLine(int argc, const char* const* argv) {
    CommandLine c;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            c.help = true;
            continue;
        }
        if (option != "--port" && option != "--address" && option != "--tls-cert" && option != "--tls-key")
            throw CommandLineError("unknown option \"" + option + "\"");
        if (i + 1 >= argc) throw CommandLineError(option + " needs a value");
        const std::string value = argv[++i];
        if (option == "--port") {
            c.options.port = portOf(value);
        } else if (option == "--address") {
            boost::system::error_code ec;
            boost::asio::ip::make_address(value, ec);
            if (ec) throw CommandLineError("--address needs an IPv4 or IPv6 address, not \"" + value + "\"");
            c.options.address = value;
        } else if (option == "--tls-cert") {
            c.options.tlsCertificateChainFile = value;
        } else {
            c.options.tlsPrivateKeyFile = value;
        }
    }
    // Help skips the TLS pair checks, so "--tls-cert x --help" gives the usage text instead of an
    // error.
    if (c.help) return c;
    const auto& o = c.options;
    if (o.tlsCertificateChainFile && !o.tlsPrivateKeyFile)
        throw CommandLineError("--tls-cert needs --tls-key: the PEM file of the certificate's private key");
    if (o.tlsPrivateKeyFile && !o.tlsCertificateChainFile)
        throw CommandLineError("--tls-key needs --tls-cert: the PEM file of the certificate chain");
    if (o.tlsCertificateChainFile) {
        requireReadable("--tls-cert", "certificate chain", *o.tlsCertificateChainFile);
        requireReadable("--tls-key", "private key", *o.tlsPrivateKeyFile);
    }
    return c;
}

bool beyondLoopback(const DevServiceOptions& options) {
    boost::system::error_code ec;
    const auto address = boost::asio::ip::make_address(options.address, ec);
    // An address that does not parse counts as reaching other machines, as does any non-loopback
    // address such as 0.0.0.0.
    return ec || !address.is_loopback();
}

}  // namespace aidra::devservice
