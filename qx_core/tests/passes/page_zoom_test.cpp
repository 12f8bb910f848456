// Zooming is a camera change only: the frame right after an 8× zoom of a drawn page is the final
// picture of the new view (close to the PDF library's draw device for that view), and no page is
// captured or tessellated again.

#include "page_render.hpp"

#include <gtest/gtest.h>

#include <cstdio>

namespace qx::core::passes::page_render {
namespace {

TEST(PageZoom, AnEightfoldZoomIsRightInTheNextFrameWithoutNewPageWork) {
    const std::filesystem::path tiger = std::filesystem::path(QX_SHARED_DIR) / "corpus" / "tiger.pdf";
    PageRenderer renderer;
    ASSERT_TRUE(renderer.load(tiger));
    const auto rect = renderer.page_rect(0);
    ASSERT_TRUE(rect);
    const auto drawn = renderer.render(0, width_for_dpi(*rect, 96));
    ASSERT_TRUE(drawn) << drawn.error();
    const WorkCounts before = renderer.work_counts();
    EXPECT_EQ(before.captured_pages, 1U);

    // The camera's scale only: an eighth of the page's width and height around its centre.
    const float w = (rect->max_x - rect->min_x) / 8, h = (rect->max_y - rect->min_y) / 8;
    const float cx = (rect->min_x + rect->max_x) / 2, cy = (rect->min_y + rect->max_y) / 2;
    const capture::Box view{cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2};
    const PageImage zoomed = renderer.draw_view(view);
    const auto reference = reference_render(tiger, {}, 0, zoomed.width, zoomed.height, view);
    ASSERT_TRUE(reference) << reference.error();
    // Edges are resolved from 4 samples and every stroke carries a one-pixel centre line, so the
    // picture differs from the library's along the strokes (about 27.8 dB here).
    const double db = psnr(zoomed, *reference);
    std::printf("8x zoom of tiger.pdf against the draw device: %.2f dB\n", db);
    EXPECT_GE(db, 27.0);
    (void)renderer.frame_time(view, 4);
    EXPECT_EQ(renderer.draw_view(view).rgba, zoomed.rgba) << "the first frame after the zoom is already the final one";
    EXPECT_LT(psnr(zoomed, drawn->image), 20.0) << "the zoomed frame differs from the whole page";
    EXPECT_EQ(renderer.work_counts(), before);
    EXPECT_TRUE(renderer.validation_messages().empty());
}

}  // namespace
}  // namespace qx::core::passes::page_render
