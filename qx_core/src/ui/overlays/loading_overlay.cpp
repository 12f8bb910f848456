/*
 * Decides what covers the page view while a document loads, and paints it. `loading_overlay_view`
 * turns the load status, the elapsed time and the current page's atomic counters into one view
 * value; `draw_loading_overlay` then paints that value without looking at the document. The
 * helpers in between are plain calculations on time and counts. The only state kept between frames
 * is the caller's `effect_start`.
 */
#include "ui/overlays/loading_overlay.hpp"

#include "qx_gui/kit/widget.hpp"
#include "utils/saturating.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace qx::core::ui {

namespace kit = gui::kit;

// Digits come out lowest first and are reversed at the end: 120 is collected as "021". The loop
// body runs once even for zero, which gives "0".
std::string decimal_text(u128 value) {
    std::string digits;
    do {
        digits.push_back(static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    } while (value != 0);
    std::reverse(digits.begin(), digits.end());
    return digits;
}

// Whole seconds and the remainder are converted separately, so the large nanosecond count never
// goes through a float: 1,500,000,000 ns becomes 1 + 0.5.
float seconds_between(Instant start, Instant now) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - start).count();
    const std::int64_t whole = elapsed / 1'000'000'000;
    const std::int64_t nanos = elapsed % 1'000'000'000;
    return static_cast<float>(whole) + static_cast<float>(nanos) / 1'000'000'000.0F;
}

// One more dot every half second, starting over after two seconds: t = 1.7 gives floor(3.4) = 3
// dots, t = 2.0 gives 4 % 4 = 0.
std::uint64_t loading_dots(float t) { return utils::saturating_truncate<std::uint64_t>(std::floor(2.0F * t)) % 4; }

// Grows as 2^(12t) before the factor: t = 0.5 gives 64 and t = 1 gives 4096. A negative t gives a
// power below 1, which floors to zero.
u128 effect_number(float t) {
    const float power = std::floor(std::exp2(12.0F * t));
    u128 n = 0;
    // From about t = 10.67 the power passes the float range and becomes infinite. Converting
    // infinity to an integer is undefined, so the largest value stands in for it.
    if (std::isinf(power) && power > 0.0F) {
        n = ~u128{0};
    } else if (power > 0.0F) {
        n = static_cast<u128>(power);  // every finite f32 is below 2^128
    }
    return n * EFFECT_FACTOR;  // unsigned: modulo 2^128
}

OverlayStage overlay_stage(const capture::PageProgress& progress) {
    // The flags first, with acquire order, so the counts they publish are read after them.
    const bool stage1_final = progress.capture_finished.load(std::memory_order_acquire) != 0;
    const bool stage2_final = progress.post_scheduled.load(std::memory_order_acquire) != 0;
    const std::uint64_t started = progress.tessellation_started.load(std::memory_order_acquire);
    const std::uint64_t finished = progress.tessellation_done.load(std::memory_order_acquire);
    // Equal counts alone don't end stage 1, since they can match while more work is still to be
    // started. With 5 of 5 done and the flag unset the stage stays 1; with the flag set and 3 of 5
    // done it is still 1, but the total turns green.
    if (stage1_final && finished == started) {
        return OverlayStage{.digit = '2',
                            .digit_green = true,
                            .done = progress.post_done.load(std::memory_order_acquire),
                            .total = progress.post_expected.load(std::memory_order_acquire),
                            .total_green = stage2_final};
    }
    return OverlayStage{.digit = '1', .digit_green = false, .done = finished, .total = started, .total_green = stage1_final};
}

OverlayView loading_overlay_view(const document::Document& doc, std::optional<Instant>& effect_start, Instant now) {
    if (doc.load_status != document::LoadStatus::Loading) return overlay_view::Nothing{};
    const float t = seconds_between(doc.load_started, now);
    // An engaged `effect_start` takes precedence over both the page progress and the loading text.
    if (effect_start.has_value()) {
        effect_start = now;
        return overlay_view::EffectNumber{effect_number(t)};
    }
    const std::uint64_t dots = loading_dots(t);
    // The index is checked before use; without progress records, or with a page outside the
    // document, the plain loading text is shown.
    if (doc.page_progress && doc.current_page < doc.page_count()) {
        const capture::PageProgress& progress = doc.page_progress[doc.current_page];
        // The current page can be finished while the document still loads; the overlay then goes
        // away for that page.
        if (progress.is_complete()) return overlay_view::Nothing{};
        return overlay_view::Progress{overlay_stage(progress), dots};
    }
    return overlay_view::Loading{dots};
}

bool copy_menu_offered(const document::Document& doc) {
    return doc.load_status != document::LoadStatus::Loading || doc.page_progress != nullptr;
}

// Both labels are 11 characters long, hence the leading spaces, so the values line up in a
// fixed-width font.
OverlayBlock progress_block(const OverlayStage& stage) {
    OverlayBlock block;
    block.first_line = {{"    Stage: ", OVERLAY_WHITE},
                        {std::string(1, stage.digit), stage.digit_green ? OVERLAY_GREEN : OVERLAY_GREY},
                        {" / ", OVERLAY_WHITE},
                        {"2", OVERLAY_GREEN}};
    block.second_line = {{"Processed: ", OVERLAY_WHITE},
                         {decimal_text(stage.done), OVERLAY_GREY},
                         {" / ", OVERLAY_WHITE},
                         {decimal_text(stage.total), stage.total_green ? OVERLAY_GREEN : OVERLAY_GREY}};
    return block;
}

namespace {

// Measuring and drawing share one font and size, so the computed widths match what is painted. The
// list and font are borrowed for the duration of a draw call.
struct Painter {
    ImDrawList* list;
    ImFont* font;
    float size;

    ImVec2 measure(std::string_view text) const {
        return font->CalcTextSizeA(size, FLT_MAX, 0.0F, text.data(), text.data() + text.size());
    }
    float line_width(const std::vector<OverlayRun>& runs) const {
        float width = 0.0F;
        for (const OverlayRun& run : runs) width += measure(run.text).x;
        return width;
    }
    // `at` is a copy that moves right by each run's width, the same widths `line_width` adds up
    // for centring.
    void line(const std::vector<OverlayRun>& runs, ImVec2 at) const {
        for (const OverlayRun& run : runs) {
            list->AddText(font, size, at, run.color, run.text.data(), run.text.data() + run.text.size());
            at.x += measure(run.text).x;
        }
    }
    // `text` centred in `area` in one colour.
    void centred(std::string_view text, const ImRect& area, ImU32 color) const {
        const ImVec2 extent = measure(text);
        const ImVec2 at((area.Min.x + area.Max.x) * 0.5F - extent.x * 0.5F, (area.Min.y + area.Max.y) * 0.5F - extent.y * 0.5F);
        list->AddText(font, size, at, color, text.data(), text.data() + text.size());
    }
};

}  // namespace

void draw_loading_overlay(const OverlayView& view, const ImRect& area, ImFont* font) {
    if (std::holds_alternative<overlay_view::Nothing>(view)) return;
    // The background list is drawn behind all ImGui windows, so panels and popups stay visible
    // over the overlay.
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    const Painter painter{list, font != nullptr ? font : ImGui::GetFont(), kit::units(OVERLAY_POINTS)};
    // Intersected with the current clip rectangle, and popped at the end whichever view is drawn.
    list->PushClipRect(area.Min, area.Max, true);
    ImVec4 fill = ImGui::GetStyleColorVec4(ImGuiCol_WindowBg);
    fill.w = 1.0F;  // the overlay hides the page view entirely
    list->AddRectFilled(area.Min, area.Max, ImGui::ColorConvertFloat4ToU32(fill));
    if (const auto* number = std::get_if<overlay_view::EffectNumber>(&view)) {
        painter.centred(decimal_text(number->value), area, OVERLAY_ORANGE);
    } else if (const auto* loading = std::get_if<overlay_view::Loading>(&view)) {
        // "Loading" has 7 letters, so 0 to 3 dots keep 7 to 10 characters. The text is centred
        // anew for each length.
        const std::string text = std::string("Loading...").substr(0, 7 + loading->dots);
        painter.centred(text, area, OVERLAY_WHITE);
    } else if (const auto* progress = std::get_if<overlay_view::Progress>(&view)) {
        const OverlayBlock block = progress_block(progress->stage);
        const float line_height = painter.measure("0").y;
        // The wider line sets the block's width and both lines start at its left edge: a 100-pixel
        // block in an area from 0 to 400 starts at x = 150.
        const ImVec2 extent(std::max(painter.line_width(block.first_line), painter.line_width(block.second_line)),
                            2.0F * line_height);
        const ImVec2 at((area.Min.x + area.Max.x) * 0.5F - extent.x * 0.5F,
                        (area.Min.y + area.Max.y) * 0.5F - extent.y * 0.5F);
        painter.line(block.first_line, at);
        painter.line(block.second_line, ImVec2(at.x, at.y + line_height));
        // The dots are centred separately on the area's bottom edge, so their changing number
        // doesn't move the two lines.
        if (progress->dots > 0) {
            const std::string dots(progress->dots, '.');
            const ImVec2 dots_extent = painter.measure(dots);
            list->AddText(painter.font, painter.size,
                          ImVec2((area.Min.x + area.Max.x) * 0.5F - dots_extent.x * 0.5F, area.Max.y - dots_extent.y),
                          OVERLAY_WHITE, dots.data(), dots.data() + dots.size());
        }
    }
    list->PopClipRect();
}

}  // namespace qx::core::ui
