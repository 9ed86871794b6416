#include <gtest/gtest.h>

#include <string>

#include "core/proto/ProtoJSON.hpp"

using namespace aidra;

namespace {

TEST(ProtoJSONNesting, CountsArraysAndObjectsButNotBracketsInStrings) {
    struct Case {
        std::string text;
        std::size_t max;
        bool within;
    };
    const Case cases[] = {
        {"{}", 1, true},
        {"{\"a\":[1,{\"b\":2}]}", 3, true},
        {"{\"a\":[1,{\"b\":2}]}", 2, false},
        {"[[],[],[]]", 2, true},                      // siblings do not add up
        {"{\"s\":\"[[[[{{{{\"}", 1, true},            // brackets inside a string
        {"{\"s\":\"\\\"[[[\"}", 1, true},             // an escaped quote does not end the string
        {"{\"s\":\"\\\\\",\"t\":[[[]]]}", 3, false},  // an escaped backslash does
        {"]]]][[", 1, false},                         // stray closers never lower the count below zero
        {"", 0, true},
    };
    auto within = [](const std::string& text, std::size_t max) {
        return !ProtoJSON::nestsDeeperThan(ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), max);
    };
    for (const auto& c : cases) EXPECT_EQ(within(c.text, c.max), c.within) << c.text;
    EXPECT_FALSE(within(std::string(100'000, '['), 64));
}

}  // namespace
