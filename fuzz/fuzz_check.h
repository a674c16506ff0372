// How a fuzz target stops when a property fails: libFuzzer keeps the input that makes a target
// abort, so a broken property leaves a reproducer like any crash.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace zel_fuzz {

inline void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz property failed: %s\n", what);
        std::abort();
    }
}

} // namespace zel_fuzz
