#pragma once
// VirtualList: a vertical list of rows whose heights vary and are known only by drawing them,
// inside a scroll area, laying out only the rows near the view.
//
// It measures rows by drawing them (clipped, so nothing shows), estimates the rows it has not
// measured from the average of those it has, keeps the view steady while measurements change,
// measures further rows in the background within `measure_budget` per frame (the first 16 rows
// of each frame are free), and scrolls a requested row into view with a chosen alignment.
//
//   VirtualList list;                                   // kept by its owner from frame to frame
//   list.request_scroll(42, ScrollAlign::Center);       // optional, consumed by the next show
//   bool more = virtual_list_show(list, "rows", ImVec2(0, 0), row_count,
//                                 [&](std::uint64_t row) { draw_row(row); });
//   // more: not every row is measured yet; the caller asks for another frame.
//
// Two modes:
// - Exact (every row measured: known_start == 0 and known_end == row count): `top` is the
//   distance from the list's top; `view_offset` is the scroll offset.
// - Partial: tops are relative to the `anchor` row (top 0; rows above have negative tops),
//   `anchor_offset` estimates the anchor's distance from the list's top and `view_offset` is
//   the top of the visible area in row coordinates. The scroll bar shows
//   view_offset + anchor_offset within row count x average height.
// A row's height is its drawn height plus the toolkit's item spacing after it.
//
// Call flow of one show, in one child window of the toolkit (user input, wheel and scroll bar,
// is applied by the toolkit when the child begins; its scroll offset is then read and written
// back by the list):
//   read the scroll offset -> delta since last frame into view_offset
//   control: width change drops every measurement; a scroll request jumps or moves the view
//   rows: exact or partial pass (locate, fill, draw, background measuring, estimates)
//   write the scroll offset and the content height for the next frame

#include <imgui.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace qx::core::utils {

enum class ScrollAlign : std::uint8_t {
    Top = 0,
    Center = 1,
    Bottom = 2,
    Visible = 3,  // scroll only as far as needed to show the row
    None = 4,     // no request
};

struct VirtualRow {
    float height = 0.0F;
    float top = 0.0F;

    friend bool operator==(const VirtualRow&, const VirtualRow&) = default;
};

// The state of one list. Fields are public: the owner creates it, the show and insert functions
// keep it consistent.
struct VirtualList {
    std::vector<VirtualRow> rows;  // one per list row, grown with zero entries, never shrunk
    std::chrono::nanoseconds measure_budget{2'000'000};
    std::uint64_t scroll_row = 0;
    ScrollAlign scroll_align = ScrollAlign::None;
    std::uint64_t anchor = 0;
    std::uint64_t known_start = 0;  // rows known_start <= i < known_end are measured
    std::uint64_t known_end = 0;
    std::uint64_t first_visible = 0;
    ImVec2 content_size{0.0F, 0.0F};  // as laid out in the last frame
    float anchor_offset = 0.0F;
    float view_offset = 0.0F;
    float last_width = 0.0F;
    float last_scroll_offset = 0.0F;

    // Scrolls `row` into view at the next show.
    void request_scroll(std::uint64_t row, ScrollAlign align) {
        scroll_row = row;
        scroll_align = align;
    }
    bool is_measured(std::uint64_t row) const { return row >= known_start && row < known_end; }
    bool is_exact(std::uint64_t row_count) const {
        return known_start == 0 && known_end == row_count && row_count > 0;
    }
};

// Draws one row into the current layout position; the list wraps each call in a group and an
// id derived from the row index. Called for rows being measured (clipped) and rows on screen.
using VirtualRowDrawer = std::function<void(std::uint64_t row)>;
// The clock of the background measuring; empty means std::chrono::steady_clock.
using MeasureClock = std::function<std::chrono::nanoseconds()>;

// Draws the list into a child area of `size` (the toolkit's BeginChild sizes: 0 fills the
// available space) at the layout cursor. Nothing is drawn when `row_count` is 0. Returns true
// when not every row is measured yet, so that the caller asks for another frame.
bool virtual_list_show(VirtualList& list, const char* id, ImVec2 size, std::uint64_t row_count,
                       const VirtualRowDrawer& draw_row, const MeasureClock& clock = {});

// `count` rows appeared at row index `at`: shifts the measurements so that the rows on screen
// stay where they are.
void virtual_list_insert_rows(VirtualList& list, std::uint64_t at, std::uint64_t count);

}  // namespace qx::core::utils
