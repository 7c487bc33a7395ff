#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace tavrel::test {

/**
 * A parameterised case's name from any text: letters and digits are kept, every other run of
 * characters becomes one underscore (gtest takes nothing else in a name).
 */
inline std::string caseName(std::string_view text) {
    std::string name;
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
            name += c;
        } else if (!name.empty() && name.back() != '_') {
            name += '_';
        }
    }
    while (!name.empty() && name.back() == '_') {
        name.pop_back();
    }
    return name.empty() ? std::string("empty") : name;
}

/**
 * A name generator for INSTANTIATE_TEST_SUITE_P: describe(param) as a name, then the case's
 * index, so two cases whose texts read alike ("-5" and " 5") still get names of their own.
 */
template <class Describe>
auto namedBy(Describe describe) {
    return [describe](const auto& info) {
        return caseName(describe(info.param)) + "_" + std::to_string(info.index);
    };
}

}  // namespace tavrel::test
