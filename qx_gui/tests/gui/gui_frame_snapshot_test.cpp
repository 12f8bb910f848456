// Frame snapshots: owned copies for the render thread.
#include "gui_frame_snapshot.hpp"
#include "qx_gui/headless_gui.hpp"

#include <gtest/gtest.h>

namespace qx::gui {
namespace {

// Adds up the vertices a snapshot holds, so that the test can compare them with ImGui's total and,
// after another frame, with the earlier sum. The test takes a snapshot, checks its atlas against
// the generation the renderer is said to have, then draws a larger frame to show that the snapshot
// keeps its own geometry.
std::size_t vertex_count(const GuiFrameSnapshot& snapshot) {
    std::size_t count = 0;
    for (const GuiDrawList& list : snapshot.lists) count += list.vertices.size();
    return count;
}

TEST(GuiFrameSnapshot, OwnsItsGeometryAndCarriesTheAtlasOnlyWhenTheRendererLacksIt) {
    HeadlessGui gui;
    int labels = 1;
    auto draw = [&] {
        for (int i = 0; i < labels; ++i) ImGui::Text("label %d", i);
    };
    ImDrawData& data = gui.frame(draw);
    GrowingFontAtlas& atlas = gui.context().fonts();
    // No generation means a renderer without an atlas, so the pixels must come along.
    const GuiFrameSnapshot first = snapshot_frame(data, atlas, std::nullopt);
    EXPECT_EQ(vertex_count(first), static_cast<std::size_t>(data.TotalVtxCount));
    ASSERT_TRUE(first.atlas.has_value());
    // Four bytes per pixel; the first factor is widened so that the product is computed as size_t.
    EXPECT_EQ(first.atlas->rgba.size(), std::size_t{first.atlas->width} * first.atlas->height * 4);
    EXPECT_EQ(first.atlas->generation, atlas.generation());
    EXPECT_FALSE(snapshot_frame(data, atlas, atlas.generation()).atlas.has_value());

    labels = 20;
    const std::size_t before = vertex_count(first);
    ImDrawData& next = gui.frame(draw);
    EXPECT_GT(static_cast<std::size_t>(next.TotalVtxCount), before);
    EXPECT_EQ(vertex_count(first), before) << "the next frame leaves the snapshot alone";
}

}  // namespace
}  // namespace qx::gui
