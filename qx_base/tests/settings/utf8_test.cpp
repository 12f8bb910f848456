// Lossy UTF-8 of byte strings such as paths: each maximal ill-formed part becomes one U+FFFD.

#include "qx_base/utf8.hpp"

#include <gtest/gtest.h>

namespace qx::base {
namespace {

TEST(Utf8, IllFormedPartsBecomeReplacementCharacters) {
    const std::string r = "\uFFFD";
    struct Case {
        std::string bytes;
        bool valid;
        std::string lossy;
    };
    const Case cases[]{
        {"", true, ""},
        {"plain/\xc3\xa9/\xf0\x9f\x93\x84", true, "plain/\xc3\xa9/\xf0\x9f\x93\x84"},
        {"a\xff" "b", false, "a" + r + "b"},
        {"\xc0\xaf", false, r + r},                          // overlong
        {"\xe2\x82", false, r},                              // cut short at the end
        {"\xe2\x82x", false, r + "x"},                       // cut short inside
        {"\xed\xa0\x80", false, r + r + r},                  // a surrogate
        {"\xf4\x90\x80\x80", false, r + r + r + r},          // above U+10FFFF
        {"\xf0\x9f\x93", false, r},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
        EXPECT_EQ(to_lossy_utf8(c.bytes), c.lossy) << c.bytes;
    }
    EXPECT_EQ(encode_utf8(U"\U0001F4C4\xD800"), "\xf0\x9f\x93\x84" + r);
}

}  // namespace
}  // namespace qx::base
