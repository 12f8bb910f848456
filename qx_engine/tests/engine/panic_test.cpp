#include "qx_base/panic.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qx::engine {
namespace {

TEST(Panic, OutsideATaskEndsTheProcessWith101AfterTheHook) {
    EXPECT_EXIT(
        {
            base::set_panic_hook([](const base::PanicInfo& info) {
                std::fprintf(stderr, "hooked: %.*s\n", static_cast<int>(info.message.size()),
                             info.message.data());
            });
            QX_PANIC("broken {}", 42);
        },
        ::testing::ExitedWithCode(base::PANIC_EXIT_STATUS), "hooked: broken 42");
}

TEST(Panic, DefaultHookWritesTheLocationAndMessage) {
    EXPECT_EXIT({ QX_ASSERT(1 + 1 == 3, "arithmetic"); }, ::testing::ExitedWithCode(101),
                R"(\[panic\] .*panic_test\.cpp:[0-9]+:[0-9]+: arithmetic)");
}

TEST(Panic, InsideACatchScopeUnwindsWithTheLocation) {
    std::string seen;
    base::set_panic_hook([&](const base::PanicInfo& info) { seen = base::format_location(info.location); });
    try {
        base::PanicCatchScope scope;
        QX_PANIC("in a task");
        FAIL() << "panic returned";
    } catch (const base::PanicUnwind& unwind) {
        EXPECT_EQ(unwind.message, "in a task");
        EXPECT_EQ(seen, base::format_location(unwind.location));
        EXPECT_NE(seen.find("panic_test.cpp:"), std::string::npos);
    }
    base::set_panic_hook(nullptr);
}

}  // namespace
}  // namespace qx::engine
