// The invitation addresses: the host's custom-scheme address, the web origin rules and
// the link the console shows. The first line is the address, the rest the relay address.
// fuzz-link: aidra_core_identity
#include <cstdlib>
#include <string_view>

#include "core/identity/EnrolmentInvitation.hpp"

using namespace aidra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto newline = input.find('\n');
    const std::string_view address = input.substr(0, newline);
    const std::string_view relay =
        newline == std::string_view::npos ? std::string_view("wss://aidra.example.ch/ws/agent") : input.substr(newline + 1);
    if (auto code = EnrolmentInvitation::parse(address, relay)) {
        if (code->size() != 6 || EnrolmentInvitation::hasNonDigit(*code)) std::abort();
    }
    if (auto origin = EnrolmentInvitation::origin(address)) {
        // A normalised origin is its own normal form and makes a link.
        if (EnrolmentInvitation::origin(*origin) != origin) std::abort();
        if (!EnrolmentInvitation::link(*origin, "123456")) std::abort();
    }
    return 0;
}
