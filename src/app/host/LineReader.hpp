#pragma once
// Reads lines from a file descriptor on a thread of its own and hands each to a function,
// until the input ends or the reader is destroyed. Lines longer than maxLine are cut.
#include <functional>
#include <string>
#include <thread>

namespace aidra {

class LineReader {
public:
    static constexpr std::size_t maxLine = 4096;

    LineReader(int fd, std::function<void(std::string)> onLine);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

private:
    void run();

    const int fd_;
    const std::function<void(std::string)> onLine_;
    int wake_[2] = {-1, -1};
    std::thread thread_;
};

}  // namespace aidra
