#pragma once
#include <string>

namespace aidra {

// An error whose text is shown to the person at the host. Conformers also derive
// from std::exception.
class ClientReadableError {
public:
    virtual ~ClientReadableError() = default;
    // The text for a host that is not enrolled.
    virtual std::string clientMessage() const { return clientMessage(false); }
    // A conformer may ignore the flag.
    virtual std::string clientMessage(bool enrolled) const = 0;
    // Technical text for logs.
    virtual std::string logDescription() const = 0;
};

}  // namespace aidra
