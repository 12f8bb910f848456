#pragma once
// The loading overlay: while a document loads, the central area is covered by an opaque panel
// telling how far the page in view has come (its stage, jobs done of jobs started), "Loading" with
// cycling dots before the page count is known, or, while the camera's animated effect is armed,
// a number that doubles every twelfth of a second. A complete page in view shows through.
//
// The overlay keeps no state: `loading_overlay_view` decides what to show from the Document, the
// clock and the camera's effect instant (which it keeps at `now` while loading, so the effect
// starts counting when loading ends); `draw_loading_overlay` paints that on the GUI's background
// layer, below every panel and window.

#include "capture/page_progress.hpp"
#include "document/document.hpp"
#include "ui/camera_effects.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace qx::core::ui {

using u128 = unsigned __int128;

// The overlay's colours (opaque).
inline constexpr ImU32 OVERLAY_WHITE = IM_COL32(255, 255, 255, 255);
inline constexpr ImU32 OVERLAY_GREY = IM_COL32(140, 140, 140, 255);
inline constexpr ImU32 OVERLAY_GREEN = IM_COL32(20, 230, 60, 255);
inline constexpr ImU32 OVERLAY_ORANGE = IM_COL32(240, 160, 20, 255);
inline constexpr float OVERLAY_POINTS = 48.0F;  // every text of the overlay, monospace

// The factor of the effect number.
inline constexpr std::uint32_t EFFECT_FACTOR = 7'636'361;

// The decimal digits of `value`.
std::string decimal_text(u128 value);

// Seconds from `start` to `now` as f32 (whole seconds plus nanoseconds / 1e9); negative when
// `now` is before `start`.
float seconds_between(Instant start, Instant now);

// (floor(2t), saturated to u64) mod 4: 0 to 3 dots, cycling twice per second.
std::uint64_t loading_dots(float t);

// floor(2^(12t)) in f32 made an unsigned 128-bit value (negative and NaN: 0; infinity: 2^128 − 1),
// times EFFECT_FACTOR modulo 2^128.
u128 effect_number(float t);

// The stage shown for a page that is not complete.
struct OverlayStage {
    char digit = '1';
    bool digit_green = false;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    bool total_green = false;  // the stage's count is final
};

// Stage 1 (capture and tessellation) until it is complete, then stage 2 (post-processing).
OverlayStage overlay_stage(const capture::PageProgress& progress);

// What the overlay shows this frame.
namespace overlay_view {
struct Nothing {};  // no overlay: not loading, or the page in view is complete
struct EffectNumber {
    u128 value = 0;
};
struct Progress {
    OverlayStage stage;
    std::uint64_t dots = 0;
};
struct Loading {
    std::uint64_t dots = 0;  // "Loading" and this many full stops
};
}  // namespace overlay_view
using OverlayView =
    std::variant<overlay_view::Nothing, overlay_view::EffectNumber, overlay_view::Progress, overlay_view::Loading>;

// Decides the overlay for `doc` at `now`. While loading with the effect armed, `effect_start` is
// set to `now`. A `current_page` outside the progress list shows "Loading".
OverlayView loading_overlay_view(const document::Document& doc, std::optional<Instant>& effect_start, Instant now);

// Whether the copy menu may show: the load is over, or the page progress list exists (so the
// overlay shows neither the plain "Loading" nor the effect number over the page).
bool copy_menu_offered(const document::Document& doc);

// The progress block's two lines as runs of (text, colour).
struct OverlayRun {
    std::string text;
    ImU32 color = OVERLAY_WHITE;
};
struct OverlayBlock {
    std::vector<OverlayRun> first_line;
    std::vector<OverlayRun> second_line;
};
OverlayBlock progress_block(const OverlayStage& stage);

// Paints `view` on the background layer, clipped to `area` (toolkit units), in `font` (the
// monospace family at the overlay's size). Nothing draws nothing.
void draw_loading_overlay(const OverlayView& view, const ImRect& area, ImFont* font);

}  // namespace qx::core::ui
