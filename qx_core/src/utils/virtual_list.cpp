#include "utils/virtual_list.hpp"

#include "qx_base/panic.hpp"
#include "utils/saturating.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

// [SECTION] helpers
// [SECTION] one show: control, exact pass, partial pass
// [SECTION] public functions

namespace qx::core::utils {

// [SECTION] helpers

namespace {

// Layout distances are snapped to a 1/32-point grid.
float snap(float value) { return std::round(value * 32.0F) / 32.0F; }

// The rows that background measuring takes without looking at the clock.
constexpr int FREE_MEASURED_ROWS = 16;

// [SECTION] one show: control, exact pass, partial pass

class Show {
public:
    Show(VirtualList& list, std::uint64_t row_count, const VirtualRowDrawer& draw_row,
         const MeasureClock& clock)
        : list_(list), n_(row_count), draw_row_(draw_row), clock_(clock) {}

    // Runs inside the list's child window; returns whether another frame is wanted.
    bool run() {
        window_ = ImGui::GetCurrentWindow();
        view_height_ = window_->InnerRect.GetHeight();
        view_top_ = window_->InnerRect.Min.y;
        left_ = window_->DC.CursorStartPos.x;
        spacing_ = ImGui::GetStyle().ItemSpacing.y;
        const float width = ImGui::GetContentRegionAvail().x;
        scroll_ = window_->Scroll.y;
        list_.view_offset += scroll_ - list_.last_scroll_offset;

        virtual_list_control_pass(width);
        float content = 0.0F;
        float scroll = 0.0F;
        const bool more = virtual_list_row_pass(content, scroll);

        // The toolkit keeps whole-pixel offsets within the content; store what it will hold at
        // the next frame, so that the next delta is the user's input only.
        const float max_scroll = std::max(0.0F, content - view_height_);
        scroll = std::min(std::round(std::max(scroll, 0.0F)), max_scroll);
        window_->Scroll.y = scroll;
        list_.last_scroll_offset = scroll;
        list_.content_size = ImVec2(width, content);
        return more;
    }

private:
    VirtualRow& row(std::uint64_t i) {
        QX_ASSERT(i < list_.rows.size(), "row {} outside a virtual list of {} rows", i,
                  list_.rows.size());
        return list_.rows[i];
    }
    float bottom(std::uint64_t i) { return row(i).top + row(i).height; }
    bool measured() const { return list_.known_end > list_.known_start; }

    // Draws row `i` with its top at screen `y` and returns its height (drawn height plus the
    // item spacing). Rows start on whole pixels, where the toolkit's layout is exact.
    float draw_at(std::uint64_t i, float y) {
        ImGui::SetCursorScreenPos(ImVec2(left_, y));
        ImGui::BeginGroup();
        // The toolkit hashes a pointer id's bytes as they are (a string id would treat "###"
        // specially).
        ImGui::PushID(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(i)));
        draw_row_(i);
        ImGui::PopID();
        ImGui::EndGroup();
        return ImGui::GetItemRectSize().y + spacing_;
    }

    // Draws row `i` fully clipped to learn its height: the measuring area is an empty clip
    // rectangle at the list's top left, so nothing shows and nothing is hovered, while the
    // row's ids, and so its stored widget state, are those it has on screen.
    float virtual_list_measure_row(std::uint64_t i) {
        const ImVec2 corner(left_, view_top_);
        ImGui::PushClipRect(corner, corner, false);
        const float height = draw_at(i, view_top_);
        ImGui::PopClipRect();
        return height;
    }

    void measure_up() {
        const std::uint64_t i = list_.known_start - 1;
        const float height = virtual_list_measure_row(i);
        row(i) = {height, row(i + 1).top - height};
        list_.known_start = i;
    }

    void measure_down() {
        const std::uint64_t i = list_.known_end;
        const float top = measured() ? bottom(i - 1) : 0.0F;
        if (!measured()) {
            list_.known_start = i;
        }
        row(i) = {virtual_list_measure_row(i), top};
        list_.known_end = i + 1;
    }

    // Every measurement dropped; `r` becomes the anchor, unmeasured.
    void restart_at(std::uint64_t r) {
        list_.anchor = list_.known_start = list_.known_end = list_.first_visible = r;
        row(r) = {};
    }

    // Before any row is drawn: a width change drops every measurement (the first visible row
    // keeps its place on screen), and a scroll request is taken.
    void virtual_list_control_pass(float width) {
        if (width != list_.last_width) {
            list_.last_width = width;
            if (measured()) {
                const float top = row(list_.first_visible).top;
                list_.anchor_offset += top;
                list_.view_offset -= top;
                restart_at(list_.first_visible);
            } else {
                restart_at(0);
                list_.anchor_offset = 0.0F;
                list_.view_offset = 0.0F;
            }
        }

        const ScrollAlign align = list_.scroll_align;
        list_.scroll_align = ScrollAlign::None;
        const std::uint64_t r = list_.scroll_row;
        if (align == ScrollAlign::None || r >= n_) {
            return;
        }
        if (!measured() || !list_.is_measured(r)) {
            const bool above = r < list_.known_start;
            restart_at(r);
            list_.anchor_offset = 0.0F;
            list_.view_offset = 0.0F;
            switch (align) {
                case ScrollAlign::Center: virtual_list_measure_above(r, 0.5F); break;
                case ScrollAlign::Bottom: virtual_list_measure_above(r, 1.0F); break;
                case ScrollAlign::Visible:
                    if (!above) {
                        virtual_list_measure_above(r, 1.0F);
                    }
                    break;
                default: break;
            }
            return;
        }
        const float top = row(r).top;
        const float height = row(r).height;
        const float view = list_.view_offset;
        float target = view;
        switch (align) {
            case ScrollAlign::Top: target = top; break;
            case ScrollAlign::Center: target = top + (height - view_height_) / 2.0F; break;
            case ScrollAlign::Bottom: target = top + height - view_height_; break;
            default:
                if (top < view) {
                    target = top;
                } else if (top + height > view + view_height_) {
                    target = top + height - view_height_;
                }
                break;
        }
        // The rows above the measured range that the view reaches are measured now, so that
        // the row pass finds the view among measured rows.
        while (list_.known_start > 0 && target < row(list_.known_start).top) {
            measure_up();
        }
        list_.view_offset = target;
    }

    // Measures `r` (nothing else measured) and rows above it until they fill `fraction` of the
    // view above r's point at `fraction` of its height, then puts the view there.
    void virtual_list_measure_above(std::uint64_t r, float fraction) {
        const float height = virtual_list_measure_row(r);
        row(r) = {height, 0.0F};
        list_.known_end = r + 1;
        const float a = height * fraction;
        const float goal = view_height_ * fraction;
        float m = a;
        while (m < goal && list_.known_start > 0) {
            measure_up();
            m += row(list_.known_start).height;
        }
        list_.view_offset = std::min(0.0F, a - std::min(m, goal));
    }

    // Lays out the rows near the view; sets the content height and the scroll offset for the
    // next frame and returns whether rows remain unmeasured.
    bool virtual_list_row_pass(float& content, float& scroll) {
        if (list_.is_exact(n_)) {
            exact_pass(content, scroll);
            return false;
        }
        return partial_pass(content, scroll);
    }

    void exact_pass(float& content, float& scroll) {
        const std::uint64_t last = n_ - 1;
        const float total = bottom(last);
        list_.view_offset = std::clamp(list_.view_offset, 0.0F, std::max(0.0F, total - view_height_));
        const float view = list_.view_offset;

        // The first row whose bottom lies below the view's top.
        std::uint64_t lo = 0;
        std::uint64_t hi = last;
        while (lo < hi) {
            const std::uint64_t mid = lo + (hi - lo) / 2;
            if (bottom(mid) > view) {
                hi = mid;
            } else {
                lo = mid + 1;
            }
        }
        list_.first_visible = lo;

        float y = view_top_ + std::round(row(lo).top - view);
        bool changed = false;
        std::uint64_t i = lo;
        while (true) {
            const float height = draw_at(i, y);
            const float top = i == 0 ? 0.0F : bottom(i - 1);
            const VirtualRow fresh{height, top};
            changed = changed || row(i) != fresh;
            row(i) = fresh;
            y += height;
            if (top + height - view > view_height_ || i == last) {
                break;
            }
            ++i;
        }
        if (changed) {
            for (std::uint64_t k = i + 1; k < n_; ++k) {
                row(k).top = bottom(k - 1);
            }
        }
        content = snap(bottom(last));
        scroll = list_.view_offset;
    }

    // The view is outside the measured rows and far from them: restart at the row the scroll
    // offset points at, estimated from the content height.
    void jump() {
        list_.anchor_offset += list_.view_offset;
        const double at = static_cast<double>(n_) * static_cast<double>(scroll_) /
                          static_cast<double>(list_.content_size.y);
        restart_at(saturating_index(at, n_ - 1));
        list_.view_offset = 0.0F;
    }

    void locate() {
        if (!measured()) {
            list_.first_visible = list_.anchor;
            return;
        }
        const float view = list_.view_offset;
        if (view < row(list_.known_start).top) {
            if (list_.known_start == 0) {
                list_.first_visible = 0;
            } else {
                jump();
            }
            return;
        }
        // The last measured row whose top is at or above the view's top.
        std::uint64_t lo = list_.known_start;
        std::uint64_t hi = list_.known_end - 1;
        while (lo < hi) {
            const std::uint64_t mid = hi - (hi - lo) / 2;
            if (row(mid).top <= view) {
                lo = mid;
            } else {
                hi = mid - 1;
            }
        }
        if (view <= bottom(lo)) {
            list_.first_visible = lo;
        } else if (list_.known_end == n_) {
            list_.first_visible = n_ - 1;
        } else {
            jump();
        }
    }

    bool partial_pass(float& content, float& scroll) {
        locate();
        if (!measured()) {
            const std::uint64_t i = list_.first_visible;
            list_.anchor = list_.known_start = list_.known_end = i;
            row(i) = {virtual_list_measure_row(i), 0.0F};
            list_.known_end = i + 1;
        }
        list_.view_offset = std::max(list_.view_offset, row(list_.known_start).top);

        // Fill the view downwards; at the last row, pull the view up instead.
        const float need = view_height_ - spacing_;
        while (list_.known_end < n_ && bottom(list_.known_end - 1) - list_.view_offset < need) {
            measure_down();
        }
        if (bottom(list_.known_end - 1) - list_.view_offset < need) {
            const float end = bottom(n_ - 1);
            std::uint64_t& first = list_.first_visible;
            while (first > list_.known_start && end - row(first).top < need) {
                --first;
            }
            while (end - row(first).top < need && list_.known_start > 0) {
                measure_up();
                first = list_.known_start;
            }
            list_.view_offset = std::max(row(first).top, end - need);
        }

        draw_partial_rows();
        measure_in_background();

        const std::uint64_t known = list_.known_end - list_.known_start;
        const float average =
            (bottom(list_.known_end - 1) - row(list_.known_start).top) / static_cast<float>(known);
        content = snap(static_cast<float>(n_) * average);
        bool more = true;
        if (list_.is_exact(n_)) {
            // Every row measured: tops become distances from the list's top.
            const float shift = -row(0).top;
            if (shift != 0.0F) {
                for (std::uint64_t k = 0; k < n_; ++k) {
                    row(k).top += shift;
                }
            }
            list_.view_offset += shift;
            list_.anchor = 0;
            list_.anchor_offset = 0.0F;
            content = snap(bottom(n_ - 1));
            more = false;
        } else if (list_.known_start == 0) {
            list_.anchor_offset = -row(0).top;
        } else {
            list_.anchor_offset = snap(static_cast<float>(list_.anchor) * average);
        }
        scroll = list_.view_offset + list_.anchor_offset;
        return more;
    }

    // Draws the rows on screen from first_visible. A measured row whose height or top changed
    // moves the rows after it; above the anchor the view follows the change, so that the rows
    // on screen stay where they were drawn.
    void draw_partial_rows() {
        const std::uint64_t anchor = list_.anchor;
        const std::uint64_t first = list_.first_visible;
        float y = view_top_ + std::round(row(first).top - list_.view_offset);
        float below_first = 0.0F;
        bool changed_above = false;
        bool changed_below = false;
        std::uint64_t i = first;
        while (true) {
            const bool known = list_.is_measured(i);
            const VirtualRow old = row(i);
            const float height = draw_at(i, y);
            float top = 0.0F;
            if (i < anchor) {
                top = row(i + 1).top - height;
            } else if (i > anchor) {
                top = bottom(i - 1);
            }
            if (known && old != VirtualRow{height, top}) {
                if (i < anchor) {
                    list_.view_offset += top - old.top;
                    changed_above = true;
                } else {
                    changed_below = true;
                }
            }
            row(i) = {height, top};
            list_.known_end = std::max(list_.known_end, i + 1);
            y += height;
            if (i > first) {
                below_first += height;
            }
            if (below_first > view_height_ || i + 1 == n_) {
                break;
            }
            ++i;
        }
        if (changed_above) {
            for (std::uint64_t k = anchor; k > list_.known_start; --k) {
                row(k - 1).top = row(k).top - row(k - 1).height;
            }
        }
        if (changed_below) {
            for (std::uint64_t k = anchor + 1; k < list_.known_end; ++k) {
                row(k).top = bottom(k - 1);
            }
        }
    }

    // Rows above the measured range first (up to row 0), then below it, within the budget.
    void measure_in_background() {
        const auto now = [&] {
            return clock_ ? clock_()
                          : std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now().time_since_epoch());
        };
        const std::chrono::nanoseconds start = now();
        for (int count = 0; !list_.is_exact(n_); ++count) {
            if (count >= FREE_MEASURED_ROWS && now() - start >= list_.measure_budget) {
                break;
            }
            if (list_.known_start > 0) {
                measure_up();
            } else {
                measure_down();
            }
        }
    }

    VirtualList& list_;
    std::uint64_t n_;
    const VirtualRowDrawer& draw_row_;
    const MeasureClock& clock_;
    ImGuiWindow* window_ = nullptr;
    float view_height_ = 0.0F;
    float view_top_ = 0.0F;
    float left_ = 0.0F;
    float spacing_ = 0.0F;
    float scroll_ = 0.0F;  // the toolkit's offset after this frame's input
};

}  // namespace

// [SECTION] public functions

bool virtual_list_show(VirtualList& list, const char* id, ImVec2 size, std::uint64_t row_count,
                       const VirtualRowDrawer& draw_row, const MeasureClock& clock) {
    if (row_count == 0) {
        return false;
    }
    if (list.rows.size() < row_count) {
        list.rows.resize(row_count);
    }
    if (list.known_end > row_count) {
        // Fewer rows than measured: the owner replaced the list's contents.
        list.anchor = list.known_start = list.known_end = list.first_visible = 0;
        list.anchor_offset = list.view_offset = 0.0F;
    }

    // The content height of the last frame bounds the scrolling, as the rows laid it out.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0F, 0.0F));
    ImGui::SetNextWindowContentSize(ImVec2(0.0F, list.content_size.y));
    const bool open =
        ImGui::BeginChild(id, size, ImGuiChildFlags_None, ImGuiWindowFlags_AlwaysVerticalScrollbar);
    ImGui::PopStyleVar();
    bool more = false;
    if (open) {
        more = Show(list, row_count, draw_row, clock).run();
    }
    ImGui::EndChild();
    return more;
}

void virtual_list_insert_rows(VirtualList& list, std::uint64_t at, std::uint64_t count) {
    if (count == 0 || list.known_end <= list.known_start || at >= list.known_end) {
        return;
    }
    auto& rows = list.rows;
    const std::uint64_t end = list.known_end;
    if (at <= list.first_visible) {
        const float average = (rows[end - 1].top + rows[end - 1].height - rows[list.known_start].top) /
                              static_cast<float>(end - list.known_start);
        // Measured rows above `at` are cut off from the range by the new rows.
        const std::uint64_t start = std::max(list.known_start, at);
        rows.resize(rows.size() + count);
        std::move_backward(rows.begin() + static_cast<std::ptrdiff_t>(start),
                           rows.begin() + static_cast<std::ptrdiff_t>(end),
                           rows.begin() + static_cast<std::ptrdiff_t>(end + count));
        list.first_visible += count;
        const float inserted = static_cast<float>(count) * average;
        if (at > list.anchor) {
            // The anchor was cut off: the first visible row becomes the anchor.
            const float top = rows[list.first_visible].top;
            for (std::uint64_t k = start + count; k < end + count; ++k) {
                rows[k].top -= top;
            }
            list.anchor_offset += inserted + top;
            list.view_offset -= top;
            list.anchor = list.first_visible;
        } else {
            list.anchor_offset += inserted;
            list.anchor += count;
        }
        list.known_start = start + count;
        list.known_end = end + count;
        return;
    }
    // Inside the measured range below the first visible row: the rows from `at` on are dropped.
    list.known_end = at;
    if (at <= list.anchor) {
        const float top = rows[list.first_visible].top;
        for (std::uint64_t k = list.known_start; k < at; ++k) {
            rows[k].top -= top;
        }
        list.anchor_offset += top;
        list.view_offset -= top;
        list.anchor = list.first_visible;
    }
}

}  // namespace qx::core::utils
