// The load's cancel flag is the library cookie's own abort field.

#include "loading/abort_cookie.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace qx::core::loading {
namespace {

TEST(AbortCookieTest, AbortingSetsTheLibraryCookiesAbortField) {
    auto cookie = AbortCookie::create();
    ASSERT_TRUE(cookie.has_value());
    const std::shared_ptr<AbortCookie> shared = *cookie;
    EXPECT_FALSE(shared->is_aborted());
    EXPECT_EQ(shared->get()->abort, 0);
    EXPECT_EQ(shared->get()->progress, 0);

    std::thread job([held = shared] { held->request_abort(); });  // a job's holder, released there
    job.join();
    EXPECT_TRUE(shared->is_aborted());
    EXPECT_EQ(shared->get()->abort, 1);
}

}  // namespace
}  // namespace qx::core::loading
