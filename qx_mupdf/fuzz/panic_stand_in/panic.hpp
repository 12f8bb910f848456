#pragma once
// Stands in for qx_engine's panic.hpp in the fuzzer's clang build: clang 14 with libstdc++ 12 has
// no std::source_location. A panic is a finding, so it aborts (libFuzzer records the input).
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

#define QX_PANIC(...)                                                                    \
    do {                                                                                 \
        std::fprintf(stderr, "[panic] %s:%d: %s\n", __FILE__, __LINE__,                  \
                     ::fmt::format(__VA_ARGS__).c_str());                                \
        std::abort();                                                                    \
    } while (false)

#define QX_ASSERT(condition, ...)          \
    do {                                   \
        if (!(condition)) [[unlikely]]     \
            QX_PANIC(__VA_ARGS__);         \
    } while (false)
