#pragma once
// Reads the lines typed on a terminal on a thread of its own and hands each to a function,
// until the input ends or the reader is destroyed.
#include <functional>
#include <memory>
#include <thread>

#include "core/host/PosixTerminal.hpp"

namespace aidra {

class LineReader {
public:
    LineReader(std::shared_ptr<PosixTerminal> terminal, std::function<void(TypedLine)> onLine);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

private:
    void run();

    const std::shared_ptr<PosixTerminal> terminal_;
    const std::function<void(TypedLine)> onLine_;
    int wake_[2] = {-1, -1};
    std::thread thread_;
};

}  // namespace aidra
