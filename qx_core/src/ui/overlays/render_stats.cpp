/*
 * Turns frame times and asset sizes into short coloured figures and lays them out as one row of
 * text. `update_fps` smooths the frame rate and `render_totals` sums bytes over the asset stores;
 * their results reach the drawing code through RenderStatsFigures. `render_stats_panel_ui` centres
 * the row and calls `draw_render_stats`, which chains label and value pairs on one line. The only
 * state kept here is the counter of walks.
 */
#include "ui/overlays/render_stats.hpp"

#include "page_assets/atlas_image.hpp"
#include "qx_gui/kit/text.hpp"
#include "ui/overlays/loading_overlay.hpp"
#include "utils/saturating.hpp"

#include <fmt/format.h>

#include <array>
#include <algorithm>
#include <cmath>
#include <span>

namespace qx::core::ui {

namespace kit = gui::kit;

float update_fps(float average, Instant last, Instant now) {
    const float dt = seconds_between(last, now);
    // An exponential average: after a frame of 20 ms, 1 / dt is 50, so an average of 60 becomes
    // 0.2 × 50 + 0.8 × 60 = 58.
    return 0.2F * (1.0F / dt) + 0.8F * average;
}

std::string fps_text(float fps) {
    const float v = std::fabs(fps);
    // Since the branch is taken before rounding, 9.996 still lands here and prints as "10.00".
    if (v < 10.0F) return fmt::format("{:.2f}", fps);
    if (v < 100.0F) return fmt::format("{:.1f}", fps);
    if (v < 1000.0F) return fmt::format("{:.0f} ", fps);
    return fmt::format("{:.0f}", fps);
}

ImU32 fps_color(float fps) {
    const float v = std::fabs(fps);
    if (v < 30.0F) return STATS_RED;
    if (v < 55.0F) return STATS_YELLOW;
    return STATS_GREEN;
}

std::string size_text(std::uint64_t n) {
    if (n < 1'000) return fmt::format("{} B", n);
    if (n < 1'000'000) return fmt::format("{} KB", n / 1'000);
    if (n < 1'000'000'000) return fmt::format("{} MB", n / 1'000'000);
    const std::uint64_t whole = n / 1'000'000'000;
    // Tenths are cut, not rounded: 1'290'000'000 gives 12 % 10 = 2 and "1.2 GB", while
    // 1'050'000'000 gives 10 % 10 = 0 and plain "1 GB".
    const std::uint64_t tenth = (n / 100'000'000) % 10;
    return tenth != 0 ? fmt::format("{}.{} GB", whole, tenth) : fmt::format("{} GB", whole);
}

ImU32 size_color(std::uint64_t n) {
    if (n < 250'000'000) return STATS_GREEN;
    if (n < 500'000'000) return STATS_YELLOW;
    if (n < 1'000'000'000) return STATS_ORANGE;
    return STATS_RED;
}

ImU32 transparent_color(std::uint64_t count) {
    if (count < 32) return STATS_GREEN;
    if (count < 64) return STATS_YELLOW;
    if (count < 128) return STATS_ORANGE;
    return STATS_RED;
}

namespace {
std::uint64_t walks = 0;  // main thread only, like the frame that walks
}  // namespace

std::uint64_t render_totals_walks() { return walks; }

RenderTotals render_totals(const engine::Assets<gpu_assets::VitrelMesh<gpu_assets::ColorVertex>>* meshes,
                           const engine::Assets<gpu_assets::VitrelImage>* images,
                           const engine::Assets<gpu_assets::VitrelStorageBuffer>* buffers) {
    // Counted ahead of the null checks, so a call without any store is a walk too.
    ++walks;
    RenderTotals totals;
    using utils::saturating_add;
    using utils::saturating_mul;
    if (meshes != nullptr) {
        meshes->for_each([&](auto, const gpu_assets::VitrelMesh<gpu_assets::ColorVertex>& mesh) {
            totals.geometry = saturating_add(totals.geometry, saturating_mul(mesh.vertices.size(), sizeof(gpu_assets::ColorVertex)));
            totals.geometry = saturating_add(totals.geometry, saturating_mul(mesh.indices.size(), sizeof(std::uint32_t)));
        });
    }
    if (images != nullptr) {
        images->for_each([&](auto, const gpu_assets::VitrelImage& image) {
            // The sampler alone decides where an image counts; its pixels and size play no part.
            std::uint64_t& total = page_assets::is_glyph_atlas_sampler(image.sampler_descriptor) ? totals.text : totals.images;
            total = saturating_add(total, image.data.size());
        });
    }
    if (buffers != nullptr) {
        buffers->for_each([&](auto, const gpu_assets::VitrelStorageBuffer& buffer) {
            totals.images = saturating_add(totals.images, saturating_mul(buffer.words.size(), sizeof(std::uint32_t)));
        });
    }
    return totals;
}

namespace {

// Ends with SameLine, so the next item continues the row; whoever draws the last figure has to end
// the line.
void figure(std::string_view label, std::string_view family, std::string_view value, ImU32 color) {
    const std::array<kit::TextRun, 2> runs{
        kit::TextRun{.text = label, .family = {}, .points = STATS_POINTS, .color = STATS_WHITE},
        kit::TextRun{.text = value, .family = family, .points = STATS_POINTS, .color = color}};
    kit::rich_text(runs);
    ImGui::SameLine();
}

void separator() {
    const float spacing = kit::units(6.0F);
    // Both SameLine calls measure from the end of the previous item, so these 3 units replace the
    // default spacing that `figure` has just applied instead of adding to it.
    ImGui::SameLine(0.0F, spacing * 0.5F);
    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
    ImGui::SameLine(0.0F, spacing * 0.5F);
}

void size_label(std::string_view label, std::uint64_t bytes) {
    const std::string text = fmt::format("{}: ", label);
    figure(text, {}, size_text(bytes), size_color(bytes));
}

}  // namespace

void draw_render_stats(const RenderStatsFigures& figures) {
    figure("FPS: ", figures.monospace_family, fps_text(figures.fps), fps_color(figures.fps));
    separator();
    size_label("Geometry", figures.totals.geometry);
    separator();
    size_label("Images", figures.totals.images);
    separator();
    size_label("Text", figures.totals.text);
    separator();
    figure("Transparent Objects: ", {}, fmt::format("{}", figures.transparent_objects),
           transparent_color(figures.transparent_objects));
    // Ends the line that the last `figure` left open.
    ImGui::NewLine();
}

void render_stats_panel_ui(const RenderStatsFigures& figures) {
    // One row at least the interaction height tall, its items centred vertically.
    const float row = std::max(ImGui::GetFrameHeight(), kit::units(STATS_POINTS));
    const kit::TextRun probe{.text = "0", .family = {}, .points = STATS_POINTS};
    const float text_height = kit::rich_text_size(std::span(&probe, 1)).y;
    const ImVec2 start = ImGui::GetCursorScreenPos();
    // In a row of 24 with text 16 high the text starts 4 lower; the clamp keeps text taller than
    // the row from starting above it.
    ImGui::SetCursorScreenPos(ImVec2(start.x, start.y + std::max(0.0F, (row - text_height) * 0.5F)));
    draw_render_stats(figures);
    ImGui::SetCursorScreenPos(ImVec2(start.x, std::max(ImGui::GetCursorScreenPos().y, start.y + row)));
    // ImGui grows a window's content by submitted items, not by cursor moves, so this empty item
    // makes the row's full height count.
    ImGui::Dummy(ImVec2(0.0F, 0.0F));
}

}  // namespace qx::core::ui
