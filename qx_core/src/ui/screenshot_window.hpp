#pragma once
// The screenshot window's values and their coupling, the window's contents, and the step that
// turns a chosen file into a screenshot request.
//
// The capture area ("Window": the view's area and size; "Page": the current page's rectangle at
// one pixel per point) follows the view or the page every frame; the scales are the user's
// lasting choice, and the size in pixels and the DPI follow from them. The DPI belongs to the
// axis with the smaller scale (the width on a tie). Every float becomes a pixel count through
// sat(). The window runs the renderer's admission check with the camera's target size as tile
// size: while it fails, a red line gives the reason and Save is disabled with it as hover text.

#include "capture/layered_rtree.hpp"
#include "document/document.hpp"
#include "passes/screenshot/screenshot.hpp"
#include "qx_engine/world.hpp"
#include "ui/ui_state.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace qx::core::ui {

// Rounded to the nearest (halves away from zero) and saturated into u32: NaN and negatives give
// 0, 4294967040.0 and above give 4294967295.
std::uint32_t sat(float value);

// The capture area's inputs of one frame.
struct ScreenshotView {
    capture::Box area;                   // the view's area in world units
    std::array<std::uint32_t, 2> size{};  // the view's size in physical pixels
    std::optional<capture::Box> page;    // the current page's rectangle, when present
};

// The inputs from the view (its size, the camera's world units per pixel, centred on the camera)
// and the document's current page.
ScreenshotView screenshot_view(std::array<std::uint32_t, 2> view_size, float camera_scale, const document::Document& doc);

void select_window_capture(ScreenshotWindowState& state, const ScreenshotView& view);
void select_page_capture(ScreenshotWindowState& state, const capture::Box& page);
void sync_screenshot_capture(ScreenshotWindowState& state, const ScreenshotView& view);

// The edits of the window's fields (the new value already stored in its field).
void width_edited(ScreenshotWindowState& state);
void height_edited(ScreenshotWindowState& state);
void scale_x_edited(ScreenshotWindowState& state);
void scale_y_edited(ScreenshotWindowState& state);
void dpi_edited(ScreenshotWindowState& state, float previous_scale_x, float previous_scale_y);

// The renderer's admission answer for the window's size with tiles of `target` pixels.
std::expected<passes::ScreenshotAdmission, std::string> screenshot_admission(const ScreenshotWindowState& state,
                                                                            std::array<std::uint32_t, 2> target);

// The progress row's text for n pending saves after `since` (none before 150 ms); keeps
// `saving_since` as the row's clock.
std::optional<std::string> screenshot_progress(ScreenshotWindowState& state, std::chrono::steady_clock::time_point now);

// The clip-from-world matrix that shows `page` whole and upright: the camera's own orthographic
// projection (near 0, far 1, scale 1) of the page's size, seen from the page's centre at z = 1.
passes::ScreenshotProjection page_projection(const capture::Box& page);

// The window's contents (inside its toolkit window).
void screenshot_window_ui(ScreenshotWindowState& state, const ScreenshotView& view,
                          std::array<std::uint32_t, 2> target, const std::optional<std::filesystem::path>& document,
                          std::chrono::steady_clock::time_point now);

// Turns a path chosen in the save dialog into a request for `camera` (every frame while a document
// is open); refusals are logged under SCREENSHOT_UI_TARGET.
void submit_screenshot_request(engine::World& main_world, ScreenshotWindowState& state, const ScreenshotView& view,
                               std::array<std::uint32_t, 2> target, engine::Entity camera);
// The same step with the path already chosen.
void submit_screenshot_path(engine::World& main_world, ScreenshotWindowState& state, const ScreenshotView& view,
                            std::array<std::uint32_t, 2> target, engine::Entity camera, std::filesystem::path path);

}  // namespace qx::core::ui
