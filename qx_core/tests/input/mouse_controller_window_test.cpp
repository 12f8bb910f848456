// `nimbrel` under Xvfb driven with xdotool in Select mode: the page's edges read from the X screen
// follow a right-drag by its distance, a wheel notch by 100 px, and Ctrl+wheel scales them about
// the pointer.

#include "nimbrel_process.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace qx::core::testing {
namespace {

// The page's left, right and bottom edges in the client area: the bounds of its white pixels
// below the toolbar (its top edge may sit under the toolbar).
struct PageEdges {
    int left = 1 << 20, right = -1, bottom = -1;
    bool found() const { return right >= left; }
};

constexpr int BELOW_TOOLBAR = 40;

PageEdges page_edges(const ScreenCrop& window) {
    PageEdges edges;
    for (int row = BELOW_TOOLBAR; row < window.height; ++row) {
        for (int column = 0; column < window.width; ++column) {
            const auto& c = window.at(column, row);
            if (c[0] < 200 || c[1] < 200 || c[2] < 200) continue;
            edges.left = std::min(edges.left, column);
            edges.right = std::max(edges.right, column);
            edges.bottom = std::max(edges.bottom, row);
        }
    }
    return edges;
}

void right_drag(const OpenDocument& doc, int x, int y, int dx, int dy) {
    doc.mouse_to(x, y);
    doc.xdotool("mousedown 3");
    doc.mouse_to(x + dx, y + dy);
    doc.xdotool("mouseup 3");
}

TEST(MouseControllerWindow, RightDragWheelAndCtrlWheelMoveThePageOnScreen) {
    OpenDocument doc(QX_SHARED_DIR "/corpus/tiger.pdf");
    ASSERT_TRUE(doc.ready()) << "no window or no document loaded";

    // The page brought to where its left, right and bottom edges show.
    PageEdges start = page_edges(doc.settled());
    for (int tries = 0; tries < 4 && !(start.found() && start.bottom < 300); ++tries) {
        right_drag(doc, 320, start.found() ? 400 : 100, 0, start.found() ? -200 : 200);
        start = page_edges(doc.settled());
    }
    ASSERT_TRUE(start.found() && start.bottom < 300 && start.left > 0 && start.right < doc.client.width - 1)
        << start.left << " " << start.right << " " << start.bottom;

    right_drag(doc, 300, 150, 50, 70);
    const PageEdges dragged = page_edges(doc.settled());
    EXPECT_EQ(dragged.left, start.left + 50);
    EXPECT_EQ(dragged.right, start.right + 50);
    EXPECT_EQ(dragged.bottom, start.bottom + 70);

    doc.xdotool("click 5");  // one notch down: the page goes up
    const PageEdges scrolled = page_edges(doc.settled());
    EXPECT_EQ(scrolled.left, dragged.left);
    EXPECT_EQ(scrolled.right, dragged.right);
    EXPECT_EQ(scrolled.bottom, dragged.bottom - 100);

    // Zoom about a pointer nearer the page's left edge than its right one, above its bottom.
    const int px = scrolled.left + 80, py = scrolled.bottom - 60;
    doc.mouse_to(px, py);
    doc.xdotool("keydown Control_L click 4 keyup Control_L");
    const PageEdges zoomed = page_edges(doc.settled());
    const double f = double(zoomed.right - zoomed.left + 1) / double(scrolled.right - scrolled.left + 1);
    EXPECT_NEAR(f, 1.1, 0.01) << "one notch zooms in by 1.1";
    auto about_pointer = [f](int edge, int pointer) { return pointer + f * (edge - pointer); };
    EXPECT_NEAR(zoomed.left, about_pointer(scrolled.left, px), 1.5);
    EXPECT_NEAR(zoomed.right, about_pointer(scrolled.right, px), 1.5);
    EXPECT_NEAR(zoomed.bottom, about_pointer(scrolled.bottom, py), 1.5);
}

}  // namespace
}  // namespace qx::core::testing
