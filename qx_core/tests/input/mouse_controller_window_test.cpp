// `nimbrel` under Xvfb driven with xdotool in Select mode: the page's edges read from the X screen
// follow a right-drag by its distance, a wheel notch by 100 px, and Ctrl+wheel scales them about
// the pointer.

#include "nimbrel_process.hpp"

#include <gtest/gtest.h>

namespace qx::core::testing {
namespace {

TEST(MouseControllerWindow, RightDragWheelAndCtrlWheelMoveThePageOnScreen) {
    OpenDocument doc(QX_SHARED_DIR "/corpus/minimal-document.pdf");
    ASSERT_TRUE(doc.ready()) << "no window or no document loaded";

    const PageEdges start = show_page_bottom(doc, 150, 300);
    ASSERT_TRUE(start.found() && start.left > 0 && start.right < doc.client.width - 1)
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
    doc.hold("Control_L", "click 4");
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
