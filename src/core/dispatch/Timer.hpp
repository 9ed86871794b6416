#pragma once

namespace aidra {

// A scheduled piece of work. After cancel() its action never starts again; an action
// already running is not waited for.
class Timer {
public:
    virtual ~Timer() = default;
    virtual void cancel() = 0;
};

}  // namespace aidra
