#pragma once

// Rows of a table test, each a test of its own: gtest names a row, and prints it, by the readable name
// it carries (`const char* name`).
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

template <typename Row>
std::string rowName (const testing::TestParamInfo<Row>& info)
{
    std::string name;
    for (const char* c = info.param.name; *c != 0; ++c)
        name += std::isalnum ((unsigned char) *c) ? *c : '_';
    return name;
}
