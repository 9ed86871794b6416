#include <gtest/gtest.h>

#include <string>

#include "core/proto/JSONNesting.hpp"

using namespace aidra;

namespace {

TEST(JSONNesting, CountsArraysAndObjectsButNotBracketsInStrings) {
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
    for (const auto& c : cases) EXPECT_EQ(jsonNestingWithin(c.text, c.max), c.within) << c.text;
    EXPECT_FALSE(jsonNestingWithin(std::string(100'000, '['), 64));
}

}  // namespace
