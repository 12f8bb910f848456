// `nimbrel` with a page of Type 3 text under Xvfb: the program stays up and its window shows both
// lines of glyphs, red triangles in each line (the glyph's own colour) and the second line's
// squares in its blue text colour.

#include "nimbrel_process.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace qx::core::testing {
namespace {

using Rgb = std::array<int, 3>;

bool near(const Rgb& a, const Rgb& b) {
    return std::abs(a[0] - b[0]) <= 64 && std::abs(a[1] - b[1]) <= 64 && std::abs(a[2] - b[2]) <= 64;
}

// The rows of the window holding at least one pixel near `colour`.
std::vector<int> rows_with(const ScreenCrop& window, const Rgb& colour) {
    std::vector<int> rows;
    for (int row = 0; row < window.height; ++row) {
        for (int column = 0; column < window.width; ++column) {
            if (near(window.at(column, row), colour)) {
                rows.push_back(row);
                break;
            }
        }
    }
    return rows;
}

TEST(Type3Window, TheWindowShowsBothLinesOfType3Glyphs) {
    OpenDocument doc(QX_SOURCE_DIR "/qx_core/tests/passes/rendering/data/type3-font.pdf", {}, 640, 480);
    ASSERT_TRUE(doc.ready()) << "no window or no document loaded";
    // The page's glyphs may arrive a frame or two after the window first settles.
    std::vector<int> red, blue;
    poll_until([&] {
        const ScreenCrop window = doc.settled();
        red = rows_with(window, {255, 0, 0});
        blue = rows_with(window, {0, 0, 255});
        return blue.size() >= 8U && red.size() >= 16U;
    }, std::chrono::seconds(60));
    ASSERT_GE(blue.size(), 8U) << "the second line's blue squares";
    ASSERT_GE(red.size(), 16U) << "the triangles of both lines";
    // The first line lies above the second: red rows above the top of the blue squares, and red
    // rows among them.
    EXPECT_LT(red.front(), blue.front() - 8);
    EXPECT_TRUE(std::ranges::any_of(red, [&](int row) { return row >= blue.front() && row <= blue.back(); }));
    EXPECT_FALSE(doc.app->wait(std::chrono::milliseconds(0))) << "the program ended";
}

}  // namespace
}  // namespace qx::core::testing
