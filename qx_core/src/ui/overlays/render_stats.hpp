#pragma once
// The render statistics bar: the frame rate and the memory the page geometry, images and glyph
// atlases hold, and the number of transparent objects, each coloured by fixed thresholds. The
// frame computes the figures (`update_fps`, `render_totals`) only in frames in which the bar is
// shown, and passes them in.

#include "gpu_assets/image.hpp"
#include "gpu_assets/mesh.hpp"
#include "gpu_assets/storage_buffer.hpp"
#include "qx_engine/assets.hpp"
#include "ui/camera_effects.hpp"

#include <imgui.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace qx::core::ui {

inline constexpr ImU32 STATS_WHITE = IM_COL32(255, 255, 255, 255);
inline constexpr ImU32 STATS_GREEN = IM_COL32(0, 255, 0, 255);
inline constexpr ImU32 STATS_YELLOW = IM_COL32(255, 255, 0, 255);
inline constexpr ImU32 STATS_ORANGE = IM_COL32(255, 127, 0, 255);
inline constexpr ImU32 STATS_RED = IM_COL32(255, 0, 0, 255);
inline constexpr float STATS_POINTS = 14.0F;

// The bytes the assets hold: geometry (solid meshes: 16 per vertex, 4 per index), images (image
// atlases' pixels, every mip level, and 4 per mask word) and text (glyph atlases' pixels).
struct RenderTotals {
    std::uint64_t geometry = 0;
    std::uint64_t images = 0;
    std::uint64_t text = 0;
};

struct RenderStatsFigures {
    float fps = 0.0F;
    RenderTotals totals;
    std::uint64_t transparent_objects = 0;
    std::string_view monospace_family;  // the FPS number's; empty: the default family
};

// The average after one more frame: 0.2 / dt + 0.8 × average, with dt the f32 seconds from
// `last` to `now`.
float update_fps(float average, Instant last, Instant now);

// The FPS number: two decimals below 10, one below 100, none and a space below 1000, none from
// 1000 on (the branch from the unrounded absolute value).
std::string fps_text(float fps);
ImU32 fps_color(float fps);  // red below 30, yellow below 55, else green (also NaN)

// Decimal units with integer division: "999 B", "1 KB", "1 MB", "1.5 GB", "1 GB".
std::string size_text(std::uint64_t bytes);
ImU32 size_color(std::uint64_t bytes);  // green below 250 MB, yellow below 500 MB, orange below 1 GB, red
ImU32 transparent_color(std::uint64_t count);  // green below 32, yellow below 64, orange below 128, red

// The totals over the three asset stores (a missing store counts nothing). Each call walks every
// asset once and counts itself in `render_totals_walks`.
RenderTotals render_totals(const engine::Assets<gpu_assets::VitrelMesh<gpu_assets::ColorVertex>>* meshes, const engine::Assets<gpu_assets::VitrelImage>* images,
                           const engine::Assets<gpu_assets::VitrelStorageBuffer>* buffers);
std::uint64_t render_totals_walks();

// The bar's contents: one row of the figures, separated by vertical lines.
void render_stats_panel_ui(const RenderStatsFigures& figures);
void draw_render_stats(const RenderStatsFigures& figures);

}  // namespace qx::core::ui
